#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "platform/paths.h"
#include "support/temp_dir.h"

namespace {

using namespace platform::registry;
using testsupport::TempMachineRoot;

std::vector<uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

std::vector<uint8_t> Dword(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

KeyPtr Open(std::string_view path, Access access) {
  KeyPtr key;
  EXPECT_EQ(OpenKey(path, access, &key), kErrorSuccess) << path;
  return key;
}

long OpenRc(std::string_view path, Access access) {
  KeyPtr key;
  long rc = OpenKey(path, access, &key);
  EXPECT_EQ(rc == kErrorSuccess, key != nullptr) << path;
  return rc;
}

std::vector<std::string> SubKeys(std::string_view path) {
  std::vector<std::string> names;
  KeyPtr key = Open(path, Access::Read);
  if (key) {
    EXPECT_EQ(EnumSubKeys(key.get(), &names), kErrorSuccess);
  }
  return names;
}

bool FileExists(const std::string& path) {
  return std::filesystem::exists(path);
}

// Every test starts with an empty registry in a machine root of its own.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CreateDatabase(), kErrorSuccess); }
  void TearDown() override { CloseDatabase(); }

  TempMachineRoot root_;
};

TEST(RegistryDatabase, ReadingNeverCreatesTheDatabase) {
  TempMachineRoot root;
  EXPECT_EQ(OpenRc("", Access::Read), kErrorFileNotFound);
  EXPECT_EQ(OpenRc("SOFTWARE\\TAVO", Access::Read), kErrorFileNotFound);
  EXPECT_EQ(DeleteKeyTree("SOFTWARE"), kErrorFileNotFound);
  EXPECT_FALSE(FileExists(platform::RegistryFile()));

  EXPECT_EQ(OpenRc("SOFTWARE\\TAVO", Access::Write), kErrorSuccess);
  EXPECT_TRUE(FileExists(platform::RegistryFile()));
  EXPECT_EQ(OpenRc("SOFTWARE\\TAVO", Access::Read), kErrorSuccess);
  CloseDatabase();
}

TEST(RegistryDatabase, NeedsTheWindowsDirectory) {
  TempMachineRoot root;
  std::filesystem::remove_all(root.windows());
  EXPECT_EQ(CreateDatabase(), kErrorRegistryIo);
  EXPECT_EQ(OpenRc("SOFTWARE", Access::Write), kErrorRegistryIo);
  EXPECT_EQ(OpenRc("SOFTWARE", Access::Read), kErrorFileNotFound);
  EXPECT_FALSE(FileExists(root.windows()));
}

TEST(RegistryDatabase, CreatingAgainKeepsTheContents) {
  TempMachineRoot root;
  ASSERT_EQ(CreateDatabase(), kErrorSuccess);
  KeyPtr key = Open("A", Access::Write);
  ASSERT_EQ(SetValue(key.get(), "V", kRegSz, Bytes("kept")), kErrorSuccess);
  CloseDatabase();
  ASSERT_EQ(CreateDatabase(), kErrorSuccess);
  Value value;
  EXPECT_EQ(QueryValue(key.get(), "V", &value), kErrorSuccess);
  EXPECT_EQ(value.data, Bytes("kept"));
  CloseDatabase();
}

TEST(RegistryDatabase, ForeignFileIsAnIoErrorAndLeftAlone) {
  TempMachineRoot root;
  const std::string garbage(4096, 'x');
  testsupport::WriteFile(root.windows() + "/SYSTEM.DAT", garbage);
  EXPECT_EQ(OpenRc("SOFTWARE", Access::Read), kErrorRegistryIo);
  EXPECT_EQ(OpenRc("SOFTWARE", Access::Write), kErrorRegistryIo);
  EXPECT_EQ(CreateDatabase(), kErrorRegistryIo);
  EXPECT_EQ(testsupport::ReadFile(root.windows() + "/SYSTEM.DAT"), garbage);
  CloseDatabase();
}

TEST(RegistryDatabase, FollowsTheSelectedMachineRoot) {
  TempMachineRoot first;
  KeyPtr key = Open("Machine", Access::Write);
  ASSERT_EQ(SetValue(key.get(), "Name", kRegSz, Bytes("first")), kErrorSuccess);
  {
    TempMachineRoot second;
    EXPECT_EQ(OpenRc("Machine", Access::Read), kErrorFileNotFound);
    KeyPtr other = Open("Machine", Access::Write);
    ASSERT_EQ(SetValue(other.get(), "Name", kRegSz, Bytes("second")), kErrorSuccess);
    EXPECT_TRUE(FileExists(second.windows() + "/SYSTEM.DAT"));
    CloseDatabase();
  }
  Value value;
  KeyPtr again = Open("Machine", Access::Read);
  ASSERT_EQ(QueryValue(again.get(), "Name", &value), kErrorSuccess);
  EXPECT_EQ(value.data, Bytes("first"));
  CloseDatabase();
}

TEST(RegistryDatabase, NoticesTheFileBeingRemoved) {
  TempMachineRoot root;
  KeyPtr key = Open("A", Access::Write);
  ASSERT_EQ(SetValue(key.get(), "V", kRegDword, Dword(1)), kErrorSuccess);
  // Removed behind the open connection's back, as re-provisioning a machine would.
  for (const char* suffix : {"", "-wal", "-shm"})
    std::filesystem::remove(root.windows() + "/SYSTEM.DAT" + suffix);
  EXPECT_EQ(OpenRc("A", Access::Read), kErrorFileNotFound);
  EXPECT_EQ(QueryValue(key.get(), "V", nullptr), kErrorInvalidHandle);
  EXPECT_FALSE(FileExists(platform::RegistryFile()));
  CloseDatabase();
}

TEST_F(Registry, NamesIgnoreLetterCaseAndKeepTheirFirstSpelling) {
  KeyPtr written = Open("Software\\Tavo", Access::Write);
  KeyPtr read = Open("SOFTWARE\\tAVO", Access::Read);
  ASSERT_TRUE(written && read);
  EXPECT_EQ(read->id(), written->id());
  Open("SOFTWARE\\Other", Access::Write);
  EXPECT_EQ(SubKeys(""), std::vector<std::string>{"Software"});
  EXPECT_EQ(SubKeys("software"), (std::vector<std::string>{"Other", "Tavo"}));

  ASSERT_EQ(SetValue(written.get(), "Surface", kRegSz, Bytes("OVL_YUY2")), kErrorSuccess);
  ASSERT_EQ(SetValue(written.get(), "SURFACE", kRegSz, Bytes("OFF_UYVY")), kErrorSuccess);
  std::vector<Value> values;
  ASSERT_EQ(EnumValues(read.get(), &values), kErrorSuccess);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, "Surface");
  EXPECT_EQ(values[0].data, Bytes("OFF_UYVY"));
  Value value;
  EXPECT_EQ(QueryValue(read.get(), "sUrFaCe", &value), kErrorSuccess);
  EXPECT_EQ(value.name, "Surface");
}

TEST_F(Registry, EmptyPathComponentsAreIgnored) {
  KeyPtr key = Open("A\\B", Access::Write);
  ASSERT_TRUE(key);
  for (const char* path : {"A\\\\B\\", "\\A\\B", "\\\\A\\\\\\B\\\\"}) {
    KeyPtr same = Open(path, Access::Read);
    ASSERT_TRUE(same) << path;
    EXPECT_EQ(same->id(), key->id()) << path;
    EXPECT_EQ(same->path(), "A\\B") << path;
  }
  EXPECT_EQ(SubKeys(""), std::vector<std::string>{"A"});
  EXPECT_EQ(SubKeys("A"), std::vector<std::string>{"B"});
}

TEST_F(Registry, ValuesKeepTheirTypeAndBytes) {
  struct Case {
    const char* name;
    uint32_t type;
    std::vector<uint8_t> data;
  };
  const Case cases[] = {
      {"", kRegSz, Bytes("the default value")},
      {"Text", kRegSz, Bytes("Gr\xfc\xdf")},  // single-byte text, kept as it is
      {"EmptyText", kRegSz, {}},
      {"Number", kRegDword, Dword(0x12345678)},
      {"Block", kRegBinary, {0x00, 0x01, 0xff, 0x00}},
      {"EmptyBlock", kRegBinary, {}},
  };
  KeyPtr key = Open("SOFTWARE\\TAVO\\Vidprobe\\2\\OPTIONS", Access::Write);
  for (const Case& c : cases)
    ASSERT_EQ(SetValue(key.get(), c.name, c.type, c.data), kErrorSuccess) << c.name;
  KeyPtr read = Open("SOFTWARE\\TAVO\\Vidprobe\\2\\OPTIONS", Access::Read);
  for (const Case& c : cases) {
    Value value;
    ASSERT_EQ(QueryValue(read.get(), c.name, &value), kErrorSuccess) << c.name;
    EXPECT_EQ(value.name, c.name);
    EXPECT_EQ(value.type, c.type) << c.name;
    EXPECT_EQ(value.data, c.data) << c.name;
  }
}

TEST_F(Registry, ANumberStaysANumberUntilRewritten) {
  KeyPtr key = Open("K", Access::Write);
  ASSERT_EQ(SetValue(key.get(), "Testmode", kRegDword, Dword(1234)), kErrorSuccess);
  Value value;
  ASSERT_EQ(QueryValue(key.get(), "Testmode", &value), kErrorSuccess);
  EXPECT_EQ(value.type, kRegDword);
  EXPECT_EQ(value.data, Dword(1234));

  ASSERT_EQ(SetValue(key.get(), "Testmode", kRegSz, Bytes("1234")), kErrorSuccess);
  ASSERT_EQ(QueryValue(key.get(), "Testmode", &value), kErrorSuccess);
  EXPECT_EQ(value.type, kRegSz);
  EXPECT_EQ(value.data, Bytes("1234"));
}

TEST_F(Registry, TextEndsAtItsTerminator) {
  KeyPtr key = Open("K", Access::Write);
  const std::pair<std::string, std::string> cases[] = {
      {std::string("abc\0", 4), "abc"},
      {std::string("ab\0cd", 5), "ab"},
      {std::string("\0", 1), ""},
  };
  for (const auto& [written, stored] : cases) {
    ASSERT_EQ(SetValue(key.get(), "T", kRegSz, Bytes(written)), kErrorSuccess);
    Value value;
    ASSERT_EQ(QueryValue(key.get(), "T", &value), kErrorSuccess);
    EXPECT_EQ(value.data, Bytes(stored));
  }
}

TEST_F(Registry, MalformedValuesAreRefused) {
  KeyPtr key = Open("K", Access::Write);
  const std::pair<uint32_t, size_t> cases[] = {
      {kRegDword, 0}, {kRegDword, 3}, {kRegDword, 5}, {2, 4}, {7, 4}, {0, 4},
  };
  for (const auto& [type, size] : cases) {
    std::vector<uint8_t> data(size, 1);
    EXPECT_EQ(SetValue(key.get(), "V", type, data), kErrorInvalidParameter) << type << " " << size;
  }
  EXPECT_EQ(QueryValue(key.get(), "V", nullptr), kErrorFileNotFound);
}

TEST_F(Registry, AKeyOpenedForReadingCannotWrite) {
  KeyPtr writer = Open("K", Access::Write);
  ASSERT_EQ(SetValue(writer.get(), "V", kRegDword, Dword(1)), kErrorSuccess);
  KeyPtr reader = Open("K", Access::Read);
  EXPECT_EQ(SetValue(reader.get(), "V", kRegDword, Dword(2)), kErrorAccessDenied);
  EXPECT_EQ(SetValue(reader.get(), "New", kRegDword, Dword(2)), kErrorAccessDenied);
  EXPECT_EQ(DeleteValue(reader.get(), "V"), kErrorAccessDenied);
  std::vector<Value> values;
  ASSERT_EQ(EnumValues(reader.get(), &values), kErrorSuccess);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].data, Dword(1));
}

TEST_F(Registry, OpeningForReadingNeverCreatesKeys) {
  Open("A", Access::Write);
  for (const char* path : {"A\\B", "A\\B\\C", "X"})
    EXPECT_EQ(OpenRc(path, Access::Read), kErrorFileNotFound) << path;
  EXPECT_EQ(SubKeys(""), std::vector<std::string>{"A"});
  EXPECT_TRUE(SubKeys("A").empty());
}

TEST_F(Registry, OpeningForWritingCreatesTheParents) {
  KeyPtr leaf = Open("A\\B\\C", Access::Write);
  ASSERT_TRUE(leaf);
  EXPECT_EQ(leaf->path(), "A\\B\\C");
  EXPECT_EQ(SubKeys(""), std::vector<std::string>{"A"});
  EXPECT_EQ(SubKeys("A"), std::vector<std::string>{"B"});
  EXPECT_EQ(SubKeys("A\\B"), std::vector<std::string>{"C"});
  EXPECT_EQ(Open("A\\B\\C", Access::Read)->id(), leaf->id());
}

TEST_F(Registry, DeletingATreeTakesItsKeysAndValues) {
  for (const char* path : {"A\\B", "A\\B\\C", "A\\D"}) {
    KeyPtr key = Open(path, Access::Write);
    ASSERT_EQ(SetValue(key.get(), "V", kRegSz, Bytes(path)), kErrorSuccess);
  }
  EXPECT_EQ(DeleteKeyTree("a\\b"), kErrorSuccess);
  EXPECT_EQ(SubKeys("A"), std::vector<std::string>{"D"});
  EXPECT_EQ(OpenRc("A\\B\\C", Access::Read), kErrorFileNotFound);
  Value value;
  EXPECT_EQ(QueryValue(Open("A\\D", Access::Read).get(), "V", &value), kErrorSuccess);
  EXPECT_EQ(value.data, Bytes("A\\D"));
  // A key made again under the old name starts empty.
  EXPECT_EQ(QueryValue(Open("A\\B", Access::Write).get(), "V", &value), kErrorFileNotFound);

  EXPECT_EQ(DeleteKeyTree("A\\Missing"), kErrorFileNotFound);
  EXPECT_EQ(DeleteKeyTree(""), kErrorInvalidParameter);
  EXPECT_EQ(DeleteKeyTree("\\\\"), kErrorInvalidParameter);
}

TEST_F(Registry, DeletingAValue) {
  KeyPtr key = Open("K", Access::Write);
  ASSERT_EQ(SetValue(key.get(), "V", kRegDword, Dword(1)), kErrorSuccess);
  ASSERT_EQ(SetValue(key.get(), "W", kRegDword, Dword(2)), kErrorSuccess);
  EXPECT_EQ(DeleteValue(key.get(), "v"), kErrorSuccess);
  EXPECT_EQ(QueryValue(key.get(), "V", nullptr), kErrorFileNotFound);
  EXPECT_EQ(DeleteValue(key.get(), "V"), kErrorFileNotFound);
  EXPECT_EQ(QueryValue(key.get(), "W", nullptr), kErrorSuccess);
}

TEST_F(Registry, AKeyDeletedMeanwhileIsAnInvalidHandle) {
  KeyPtr key = Open("A\\B", Access::Write);
  ASSERT_EQ(SetValue(key.get(), "V", kRegDword, Dword(1)), kErrorSuccess);
  ASSERT_EQ(DeleteKeyTree("A"), kErrorSuccess);
  Open("A\\B", Access::Write);  // a new key under the same name is another key

  Value value;
  std::vector<std::string> names;
  std::vector<Value> values;
  EXPECT_EQ(QueryValue(key.get(), "V", &value), kErrorInvalidHandle);
  EXPECT_EQ(QueryValue(key.get(), "Missing", &value), kErrorInvalidHandle);
  EXPECT_EQ(SetValue(key.get(), "V", kRegDword, Dword(2)), kErrorInvalidHandle);
  EXPECT_EQ(DeleteValue(key.get(), "V"), kErrorInvalidHandle);
  EXPECT_EQ(EnumSubKeys(key.get(), &names), kErrorInvalidHandle);
  EXPECT_EQ(EnumValues(key.get(), &values), kErrorInvalidHandle);

  EXPECT_EQ(QueryValue(nullptr, "V", &value), kErrorInvalidHandle);
  EXPECT_EQ(SetValue(nullptr, "V", kRegDword, Dword(2)), kErrorInvalidHandle);
  EXPECT_EQ(DeleteValue(nullptr, "V"), kErrorInvalidHandle);
  EXPECT_EQ(EnumSubKeys(nullptr, &names), kErrorInvalidHandle);
  EXPECT_EQ(EnumValues(nullptr, &values), kErrorInvalidHandle);
  EXPECT_EQ(QueryValue(Open("A\\B", Access::Read).get(), "V", &value), kErrorFileNotFound);
}

TEST_F(Registry, EnumerationsAreInNameOrder) {
  KeyPtr key = Open("K", Access::Write);
  for (const char* name : {"beta", "Alpha", "gamma", "ALPHA2"}) {
    Open(std::string("K\\") + name, Access::Write);
    ASSERT_EQ(SetValue(key.get(), name, kRegSz, Bytes(name)), kErrorSuccess);
  }
  const std::vector<std::string> expected = {"Alpha", "ALPHA2", "beta", "gamma"};
  EXPECT_EQ(SubKeys("K"), expected);
  std::vector<Value> values;
  ASSERT_EQ(EnumValues(key.get(), &values), kErrorSuccess);
  std::vector<std::string> names;
  for (const Value& value : values) {
    names.push_back(value.name);
    EXPECT_EQ(value.data, Bytes(value.name));
  }
  EXPECT_EQ(names, expected);
}

// Another writer holds the database's write lock for a moment: the write waits for it instead
// of failing.
TEST_F(Registry, AWriteWaitsForAnotherWriter) {
  KeyPtr key = Open("K", Access::Write);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(platform::RegistryFile().c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread release([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  long rc = SetValue(key.get(), "V", kRegDword, Dword(7));
  release.join();
  sqlite3_close(other);
  ASSERT_EQ(rc, kErrorSuccess);
  Value value;
  ASSERT_EQ(QueryValue(key.get(), "V", &value), kErrorSuccess);
  EXPECT_EQ(value.data, Dword(7));
}

// One process's share of the concurrency test; returns how many calls failed.
int Work(int process, int rounds) {
  int failures = 0;
  auto check = [&](long rc) { failures += rc == kErrorSuccess ? 0 : 1; };
  const std::string self = "P" + std::to_string(process);
  for (int i = 0; i < rounds; ++i) {
    // Read-modify-write of a value of its own.
    KeyPtr own;
    check(OpenKey("Own\\" + self, Access::Write, &own));
    Value counter;
    long rc = QueryValue(own.get(), "Counter", &counter);
    uint32_t count = 0;
    if (rc == kErrorSuccess && counter.data.size() == 4) {
      count = counter.data[0] | counter.data[1] << 8 | counter.data[2] << 16 |
              static_cast<uint32_t>(counter.data[3]) << 24;
    } else if (i != 0 || rc != kErrorFileNotFound) {
      ++failures;
    }
    check(SetValue(own.get(), "Counter", kRegDword, Dword(count + 1)));

    // Values of both processes in one shared key, and keys both create at the same time.
    KeyPtr common;
    check(OpenKey("Shared\\Common", Access::Write, &common));
    check(SetValue(common.get(), self + "_" + std::to_string(i), kRegDword, Dword(i)));
    KeyPtr round;
    check(OpenKey("Shared\\Round" + std::to_string(i), Access::Write, &round));
    check(SetValue(round.get(), self, kRegSz, Bytes(self)));
    std::vector<Value> values;
    check(EnumValues(common.get(), &values));
  }
  return failures;
}

TEST_F(Registry, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kRounds = 200;
  CloseDatabase();  // the child opens a connection of its own
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int failures = Work(1, kRounds);
    CloseDatabase();
    _exit(failures == 0 ? 0 : 1);
  }
  int failures = Work(0, kRounds);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(failures, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  std::set<std::string> expectedCommon;
  for (int process : {0, 1}) {
    const std::string self = "P" + std::to_string(process);
    Value counter;
    ASSERT_EQ(QueryValue(Open("Own\\" + self, Access::Read).get(), "Counter", &counter),
              kErrorSuccess);
    EXPECT_EQ(counter.data, Dword(kRounds)) << self;
    for (int i = 0; i < kRounds; ++i) expectedCommon.insert(self + "_" + std::to_string(i));
  }
  std::vector<Value> values;
  ASSERT_EQ(EnumValues(Open("Shared\\Common", Access::Read).get(), &values), kErrorSuccess);
  std::set<std::string> common;
  for (const Value& value : values) {
    common.insert(value.name);
    uint32_t round = static_cast<uint32_t>(std::stoul(value.name.substr(3)));
    EXPECT_EQ(value.data, Dword(round)) << value.name;
  }
  EXPECT_EQ(common, expectedCommon);
  for (int i = 0; i < kRounds; ++i) {
    std::vector<Value> both;
    ASSERT_EQ(EnumValues(Open("Shared\\Round" + std::to_string(i), Access::Read).get(), &both),
              kErrorSuccess);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> found;
    for (const Value& value : both) found.emplace_back(value.name, value.data);
    EXPECT_EQ(found, (decltype(found){{"P0", Bytes("P0")}, {"P1", Bytes("P1")}})) << i;
  }
}

// Several processes find no registry and create it at the same moment, as the first starts of a
// fresh machine do. Creating waits for the others like any write: every process's values
// arrive, in every round.
TEST(RegistryDatabase, ProcessesCreatingTheRegistryAtOnceLoseNothing) {
  constexpr int kRounds = 12;
  constexpr int kProcesses = 4;
  constexpr int kValues = 5;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempMachineRoot root;
    CloseDatabase();
    // The children start together once the parent closes the pipe.
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> children;
    for (int process = 0; process < kProcesses; ++process) {
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        close(start[1]);
        char byte;
        while (read(start[0], &byte, 1) > 0) {
        }
        int failures = 0;
        KeyPtr key;
        failures += OpenKey("Created\\P" + std::to_string(process), Access::Write, &key) != 0;
        for (int i = 0; i < kValues; ++i)
          failures += SetValue(key.get(), "V" + std::to_string(i), kRegDword, Dword(i)) != 0;
        CloseDatabase();
        _exit(failures);
      }
      children.push_back(child);
    }
    close(start[0]);
    close(start[1]);
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "a process had " << WEXITSTATUS(status) << " failed calls";
    }
    for (int process = 0; process < kProcesses; ++process) {
      std::vector<Value> values;
      KeyPtr key = Open("Created\\P" + std::to_string(process), Access::Read);
      ASSERT_TRUE(key);
      ASSERT_EQ(EnumValues(key.get(), &values), kErrorSuccess);
      EXPECT_EQ(values.size(), static_cast<size_t>(kValues)) << process;
    }
    CloseDatabase();
  }
}

}  // namespace
