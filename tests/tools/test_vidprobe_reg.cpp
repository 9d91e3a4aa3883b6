// vidprobe-reg driven as a user or a script would, on a temporary machine root.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/registry.h"
#include "support/read_only_mount.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace reg = platform::registry;
using testsupport::TempDir;
using testsupport::TempMachineRoot;

using Result = testsupport::ProgramResult;

// Prepends the program's path and runs it. Status and output are returned unchecked, for tests
// that expect a failure.
Result Command(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {VIDPROBE_REG_COMMAND};
  argv.insert(argv.end(), args.begin(), args.end());
  return testsupport::RunProgram(argv);
}

// Runs a command that must succeed.
std::string Ok(const std::vector<std::string>& args) {
  Result result = Command(args);
  // Success also requires empty stderr. args[0] in the message means args must not be empty.
  EXPECT_EQ(result.status, 0) << args[0] << ": " << result.err;
  EXPECT_EQ(result.err, "");
  return result.out;
}

// TearDown closes the database that direct reg:: calls in this process open, before root_ is
// destroyed with the fixture.
class VidprobeReg : public ::testing::Test {
 protected:
  void TearDown() override { reg::CloseDatabase(); }
  TempMachineRoot root_;
};

TEST_F(VidprobeReg, EachTypeRoundTrips) {
  struct Case {
    const char* option;
    const char* input;
    const char* query;    // what query prints after the name
    const char* export_;  // the value's line in an export
  };
  // DWORDs accept decimal and 0x hex up to 4294967295 and print as decimal. Binary hex is printed
  // in lower case. Empty strings and empty binaries are allowed. Exports escape quotes and
  // backslashes.
  const Case cases[] = {
      {"--sz", "OVL_YUY2", "REG_SZ\tOVL_YUY2", "\"V\"=REG_SZ:\"OVL_YUY2\""},
      {"--sz", "Grüße \"a\\b\"", "REG_SZ\tGrüße \"a\\b\"", "\"V\"=REG_SZ:\"Grüße \\\"a\\\\b\\\"\""},
      {"--sz", "", "REG_SZ\t", "\"V\"=REG_SZ:\"\""},
      {"--dword", "4294967295", "REG_DWORD\t4294967295", "\"V\"=REG_DWORD:4294967295"},
      {"--dword", "0x1F", "REG_DWORD\t31", "\"V\"=REG_DWORD:31"},
      {"--dword", "0", "REG_DWORD\t0", "\"V\"=REG_DWORD:0"},
      {"--binary", "00ff0A", "REG_BINARY\t00ff0a", "\"V\"=REG_BINARY:00ff0a"},
      {"--binary", "", "REG_BINARY\t", "\"V\"=REG_BINARY:"},
  };
  const std::string key = "HKLM\\SOFTWARE\\TAVO\\Vidprobe\\2\\OPTIONS";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.input);
    // Each case deletes V again and expects query to exit 1. The export therefore shows only this
    // case's value, and the next case starts without V.
    Ok({"set", key, "V", c.option, c.input});
    EXPECT_EQ(Ok({"query", key, "V"}), std::string("V\t") + c.query + "\n");
    EXPECT_EQ(Ok({"export", key}), "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TAVO\\Vidprobe\\2\\OPTIONS]\n" +
                                       std::string(c.export_) + "\n");
    Ok({"delete", key, "V"});
    EXPECT_EQ(Command({"query", key, "V"}).status, 1);
  }
}

// What the command writes is what the program reads, and the other way round: the types are
// kept and texts cross between the terminal's UTF-8 and the program's Windows-1252.
TEST_F(VidprobeReg, SharesValuesWithTheProgram) {
  // Values written by the command must read back through the program's own registry calls.
  Ok({"set", "K", "Number", "--dword", "16"});
  Ok({"set", "K", "Text", "--sz", "Grüß"});
  reg::KeyPtr key;
  ASSERT_EQ(reg::OpenKey("K", reg::Access::Write, &key), reg::kErrorSuccess);
  reg::Value value;
  ASSERT_EQ(reg::QueryValue(key.get(), "Number", &value), reg::kErrorSuccess);
  EXPECT_EQ(value.type, reg::kRegDword);
  // A DWORD is stored as four little-endian bytes.
  EXPECT_EQ(value.data, (std::vector<uint8_t>{16, 0, 0, 0}));
  ASSERT_EQ(reg::QueryValue(key.get(), "Text", &value), reg::kErrorSuccess);
  EXPECT_EQ(value.type, reg::kRegSz);
  // In Windows-1252, ü and ß are single bytes 0xfc and 0xdf, and no terminator is stored.
  EXPECT_EQ(value.data, (std::vector<uint8_t>{'G', 'r', 0xfc, 0xdf}));

  const uint8_t text[] = {0x80, 'x'};
  // 0x80 is € in Windows-1252, so the command prints it as UTF-8. The same bytes stored as
  // REG_BINARY print as hex 8078, and the type written by the program replaces the earlier DWORD.
  ASSERT_EQ(reg::SetValue(key.get(), "Text", reg::kRegSz, text), reg::kErrorSuccess);
  ASSERT_EQ(reg::SetValue(key.get(), "Number", reg::kRegBinary, text), reg::kErrorSuccess);
  EXPECT_EQ(Ok({"query", "K"}), "Number\tREG_BINARY\t8078\nText\tREG_SZ\t€x\n");
}

TEST_F(VidprobeReg, QueryWithoutNameListsTheValuesInNameOrder) {
  Ok({"set", "K", "b", "--dword", "2"});
  Ok({"set", "K", "", "--sz", "default"});
  Ok({"set", "K", "A", "--binary", "01"});
  // The default value has an empty name, prints with nothing before the tab, and comes first.
  // Passing "" as the name selects only the default value.
  EXPECT_EQ(Ok({"query", "K"}), "\tREG_SZ\tdefault\nA\tREG_BINARY\t01\nb\tREG_DWORD\t2\n");
  EXPECT_EQ(Ok({"query", "K", ""}), "\tREG_SZ\tdefault\n");
}

TEST_F(VidprobeReg, TheHiveMayBeNamedOrLeftOut) {
  // Any letter case, HKLM or HKEY_LOCAL_MACHINE, or no hive at all reaches the same key. Leading,
  // trailing and doubled backslashes are ignored.
  Ok({"set", "HKEY_LOCAL_MACHINE\\SOFTWARE\\TAVO", "V", "--dword", "1"});
  for (const char* key : {"hklm\\software\\tavo", "SOFTWARE\\TAVO", "\\Software\\\\Tavo\\",
                          "HKEY_local_machine\\SOFTWARE\\TAVO"}) {
    EXPECT_EQ(Ok({"query", key}), "V\tREG_DWORD\t1\n") << key;
  }
  // A forward slash is part of a name.
  EXPECT_EQ(Command({"query", "SOFTWARE/TAVO"}).status, 1);
  // A/B is one key name: lookup ignores letter case, and export prints the stored name.
  Ok({"set", "A/B", "V", "--dword", "2"});
  EXPECT_EQ(Ok({"export", "a/b"}), "[HKEY_LOCAL_MACHINE\\A/B]\n\"V\"=REG_DWORD:2\n");
}

TEST_F(VidprobeReg, ExportWritesTheTreeDepthFirstInNameOrder) {
  // Every key on the path is exported, even one with no values, followed by a blank line. The
  // default value is written as @, and tab and newline are escaped as \t and \n.
  Ok({"set", "Software\\Tavo", "", "--sz", "line\tone\nx"});
  Ok({"set", "Software\\Tavo\\b", "Mode", "--dword", "3"});
  Ok({"set", "Software\\Tavo\\A", "Window", "--binary", "0a0b"});
  Ok({"set", "Software\\Tavo\\A", "Name", "--sz", "x"});
  Ok({"set", "System", "Surface", "--sz", "OVL_UYVY"});
  EXPECT_EQ(Ok({"export"}),
            "[HKEY_LOCAL_MACHINE]\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\Software]\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Tavo]\n"
            "@=REG_SZ:\"line\\tone\\nx\"\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Tavo\\A]\n"
            "\"Name\"=REG_SZ:\"x\"\n"
            "\"Window\"=REG_BINARY:0a0b\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Tavo\\b]\n"
            "\"Mode\"=REG_DWORD:3\n"
            "\n"
            "[HKEY_LOCAL_MACHINE\\System]\n"
            "\"Surface\"=REG_SZ:\"OVL_UYVY\"\n");
  // A key asked for in another letter case is written with its stored names.
  EXPECT_EQ(Ok({"export", "HKLM\\SOFTWARE\\TAVO\\B"}),
            "[HKEY_LOCAL_MACHINE\\Software\\Tavo\\b]\n\"Mode\"=REG_DWORD:3\n");
}

TEST_F(VidprobeReg, DeletingAKeyTakesItsSubKeys) {
  // Deleting a key without naming a value removes it and its whole subtree, matched regardless of
  // case; the sibling D is kept.
  Ok({"set", "A\\B\\C", "V", "--dword", "1"});
  Ok({"set", "A\\D", "V", "--dword", "2"});
  Ok({"delete", "a\\b"});
  EXPECT_EQ(Command({"query", "A\\B\\C"}).status, 1);
  EXPECT_EQ(Command({"query", "A\\B"}).status, 1);
  EXPECT_EQ(Ok({"query", "A\\D"}), "V\tREG_DWORD\t2\n");
}

TEST_F(VidprobeReg, NotFoundExitsWithOne) {
  // Without a database nothing is found, and nothing is created by looking.
  for (const char* command : {"query", "delete", "export"}) {
    Result result = Command({command, "SOFTWARE"});
    EXPECT_EQ(result.status, 1) << command;
    EXPECT_NE(result.err, "") << command;
  }
  EXPECT_FALSE(std::filesystem::exists(platform::RegistryFile()));

  // Once a database exists, a missing key or value still exits 1 with nothing on stdout.
  Ok({"set", "K", "V", "--dword", "1"});
  const std::vector<std::vector<std::string>> cases = {
      {"query", "Missing"},  {"query", "K", "Missing"},  {"query", "K\\Missing", "V"},
      {"delete", "Missing"}, {"delete", "K", "Missing"}, {"delete", "Missing", "V"},
      {"export", "Missing"},
  };
  for (const auto& args : cases) {
    Result result = Command(args);
    EXPECT_EQ(result.status, 1) << args[0] << " " << args[1];
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err, "");
  }
  // The failed deletes left K and its value unchanged.
  EXPECT_EQ(Ok({"export", "K"}), "[HKEY_LOCAL_MACHINE\\K]\n\"V\"=REG_DWORD:1\n");
}

TEST_F(VidprobeReg, BadUsageExitsWithTwoAndChangesNothing) {
  // The cases cover missing or extra arguments, an unknown command, hives other than
  // HKEY_LOCAL_MACHINE, deleting the hive itself, an unknown type option, DWORDs that are out of
  // range, negative, trailing, empty or a bare 0x, and binaries of odd length or with non-hex
  // digits.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"query"},
      {"query", "K", "V", "extra"},
      {"delete"},
      {"delete", "HKLM"},
      {"export", "A", "B"},
      {"query", "HKEY_CURRENT_USER\\Software"},
      {"set", "HKCU\\K", "V", "--dword", "1"},
      {"set", "K", "V"},
      {"set", "K", "V", "--sz"},
      {"set", "K", "V", "--text", "x"},
      {"set", "K", "V", "--dword", "4294967296"},
      {"set", "K", "V", "--dword", "-1"},
      {"set", "K", "V", "--dword", "12x"},
      {"set", "K", "V", "--dword", ""},
      {"set", "K", "V", "--dword", "0x"},
      {"set", "K", "V", "--dword", "0x100000000"},
      {"set", "K", "V", "--binary", "abc"},
      {"set", "K", "V", "--binary", "zz"},
  };
  for (const auto& args : cases) {
    Result result = Command(args);
    std::string line;
    for (const std::string& arg : args) line += arg + " ";
    EXPECT_EQ(result.status, 2) << line;
    EXPECT_EQ(result.out, "") << line;
    EXPECT_NE(result.err, "") << line;
  }
  // Usage is checked before the registry is touched, so none of these cases creates the file.
  EXPECT_FALSE(std::filesystem::exists(platform::RegistryFile()));
}

TEST_F(VidprobeReg, DatabaseFailureExitsWithThree) {
  // A file of 4096 'x' bytes stands where the registry is read. Reading and writing both exit 3.
  testsupport::WriteFile(root_.windows() + "/SYSTEM.DAT", std::string(4096, 'x'));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"query", "K"}, {"set", "K", "V", "--dword", "1"}}) {
    Result result = Command(args);
    EXPECT_EQ(result.status, 3) << args[0];
    EXPECT_NE(result.err, "");
  }
  std::filesystem::remove_all(root_.windows());
  Result result = Command({"set", "K", "V", "--dword", "1"});
  EXPECT_EQ(result.status, 3);
  // With the Windows directory gone, the message names that directory.
  EXPECT_NE(result.err.find("Windows directory"), std::string::npos) << result.err;
}

// A registry that cannot be used is named with the reason, for reading and for writing.
TEST_F(VidprobeReg, DatabaseFailuresSayWhy) {
  // Each case rebuilds the file from nothing. Both reading and writing must report "cannot
  // read/write the registry <path>: " followed by the case's reason.
  const std::string file = root_.windows() + "/SYSTEM.DAT";
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* reason;
  };
  const Case cases[] = {
      {"not an SQLite file", [&] { testsupport::WriteFile(file, std::string(4096, 'x')); },
       "not a database"},
      {"a directory", [&] { std::filesystem::create_directory(file); }, "is a directory"},
      {"another program's database",
       [&] {
         sqlite3* db = nullptr;
         // An ASSERT here returns only from the lambda, so the loop still runs the commands.
         ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
         sqlite3_exec(db, "CREATE TABLE notes(text)", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       },
       "another program's SQLite database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(file);
    c.make();
    const std::pair<std::vector<std::string>, const char*> commands[] = {
        {{"query", "K"}, "cannot read the registry "},
        {{"set", "K", "V", "--dword", "1"}, "cannot write the registry "},
    };
    for (const auto& [args, what] : commands) {
      Result result = Command(args);
      EXPECT_EQ(result.status, 3) << args[0];
      EXPECT_NE(result.err.find(what + file + ": "), std::string::npos) << result.err;
      EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    }
  }
}

// On a read-only machine root the registry is read as usual; every change fails, saying why.
TEST_F(VidprobeReg, AReadOnlyRootIsReadButNotChanged) {
  // The value is written before the mount so that there is something to read. Where mounting is
  // impossible, the test is skipped.
  Ok({"set", "SOFTWARE\\TAVO", "Mode", "--dword", "3"});
  testsupport::ReadOnlyMount readOnly(root_.windows());
  if (!readOnly.mounted()) GTEST_SKIP() << "cannot mount a directory read-only here";
  EXPECT_EQ(Ok({"query", "SOFTWARE\\TAVO", "Mode"}), "Mode\tREG_DWORD\t3\n");
  EXPECT_EQ(Ok({"export", "SOFTWARE\\TAVO"}),
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TAVO]\n\"Mode\"=REG_DWORD:3\n");
  const std::vector<std::vector<std::string>> changes = {
      {"set", "SOFTWARE\\TAVO", "Mode", "--dword", "4"},
      {"set", "SOFTWARE\\New", "Mode", "--dword", "4"},
      {"delete", "SOFTWARE\\TAVO", "Mode"},
      {"delete", "SOFTWARE\\TAVO"},
  };
  for (const auto& args : changes) {
    Result result = Command(args);
    EXPECT_EQ(result.status, 3) << args[0] << " " << args[1];
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("cannot write the registry"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("read-only"), std::string::npos) << result.err;
  }
  // The failed changes left the stored value as it was.
  EXPECT_EQ(Ok({"query", "SOFTWARE\\TAVO"}), "Mode\tREG_DWORD\t3\n");
}

// Help must give the usage of every command, the VIDPROBE_ROOT variable and the exit statuses.
TEST_F(VidprobeReg, HelpDescribesEveryCommand) {
  std::string help = Ok({"--help"});
  for (const char* word : {"query KEY [NAME]", "set KEY NAME", "delete KEY [NAME]", "export [KEY]",
                           "VIDPROBE_ROOT", "Exit status"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

}  // namespace
