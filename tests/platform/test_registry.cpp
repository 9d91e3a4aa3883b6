/*
 * Tests a registry of keys and typed values stored in an SQLite file, SYSTEM.DAT, in the Windows
 * directory of the currently selected machine root. A TempMachineRoot selects a fresh root, so
 * each test or case gets its own database file. OpenKey hands out KeyPtr handles, and SetValue,
 * QueryValue, DeleteValue and the enumerations act through those handles. Failures come back as
 * long codes, and LastErrorText gives the reason in words. CloseDatabase drops the process's
 * connection. Tests close it before fork so each child opens its own, and they use plain SQLite
 * connections to play the part of other writers.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "platform/paths.h"
#include "support/read_only_mount.h"
#include "support/temp_dir.h"

namespace {

using namespace platform::registry;
using testsupport::TempMachineRoot;

// Copies the characters byte for byte with no terminator added, so Bytes("abc") is three bytes.
std::vector<uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// Lays the number out low byte first: 0x12345678 becomes 78 56 34 12. Work reverses this when it
// reads the counter back.
std::vector<uint8_t> Dword(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// On failure it records a test failure but still returns the null key. Callers such as
// Open(...).get() then pass null on, and those calls report an invalid handle instead of crashing.
KeyPtr Open(std::string_view path, Access access) {
  KeyPtr key;
  EXPECT_EQ(OpenKey(path, access, &key), kErrorSuccess) << path;
  return key;
}

// Besides returning the code, it checks that a key was handed out exactly when the call succeeded.
long OpenRc(std::string_view path, Access access) {
  KeyPtr key;
  long rc = OpenKey(path, access, &key);
  EXPECT_EQ(rc == kErrorSuccess, key != nullptr) << path;
  return rc;
}

// If the key cannot be opened, Open has already recorded the failure and an empty list is
// returned.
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

bool Contains(const std::string& text, std::string_view fragment) {
  return text.find(fragment) != std::string::npos;
}

// Lists only the directory's own entries. The tests use it to see that no journal or other extra
// file appeared.
std::set<std::string> DirectoryNames(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

// Runs SQL on a database of its own connection, as another program would.
void RunSql(const std::string& file, const char* sql) {
  // sqlite3_open creates the file when it is missing, so this both makes and fills a foreign
  // database in the registry's place.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  sqlite3_close(db);
}

// Every test starts with an empty registry in a machine root of its own.
class Registry : public ::testing::Test {
 protected:
  // root_ is a member, so it is constructed before SetUp. CreateDatabase therefore works inside
  // the test's own root, and TearDown closes the connection before the root is destroyed.
  void SetUp() override { ASSERT_EQ(CreateDatabase(), kErrorSuccess); }
  void TearDown() override { CloseDatabase(); }

  TempMachineRoot root_;
};

// Read opens and DeleteKeyTree report not-found and leave no file behind. Only a write open
// creates the database.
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

// Creating fails with an I/O error and does not make the directory again. A read open still
// reports the key as not found.
TEST(RegistryDatabase, NeedsTheWindowsDirectory) {
  TempMachineRoot root;
  std::filesystem::remove_all(root.windows());
  EXPECT_EQ(CreateDatabase(), kErrorRegistryIo);
  EXPECT_EQ(OpenRc("SOFTWARE", Access::Write), kErrorRegistryIo);
  EXPECT_EQ(OpenRc("SOFTWARE", Access::Read), kErrorFileNotFound);
  EXPECT_FALSE(FileExists(root.windows()));
}

// The key handle taken before CloseDatabase still works after the database is created again, and
// the earlier value is still there.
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

// A file of 4096 'x' bytes is no SQLite file. Reads, writes and creation all fail, and the bytes
// stay unchanged.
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

// Another program's SQLite database in the registry's place is neither read nor taken over:
// every call fails, and the file keeps every byte.
TEST(RegistryDatabase, AnotherProgramsDatabaseIsRefusedAndLeftAlone) {
  // Each script leaves a database the registry must not mistake for its own. Some have foreign
  // tables, some only a schema version or application id, and one even has tables bearing the
  // registry's own names.
  const char* const databases[] = {
      "CREATE TABLE contacts(name TEXT); INSERT INTO contacts VALUES('Ada');",
      "CREATE TABLE settings(k, v); PRAGMA user_version = 7;",
      "PRAGMA user_version = 3;",
      "PRAGMA application_id = 1234;",
      "CREATE TABLE reg_keys(id); CREATE TABLE reg_values(key); PRAGMA user_version = 2;",
  };
  for (const char* sql : databases) {
    SCOPED_TRACE(sql);
    TempMachineRoot root;
    const std::string file = root.windows() + "/SYSTEM.DAT";
    RunSql(file, sql);
    const std::string before = testsupport::ReadFile(file);
    ASSERT_FALSE(before.empty());

    EXPECT_EQ(OpenRc("", Access::Read), kErrorRegistryIo);
    EXPECT_TRUE(Contains(LastErrorText(), "another program")) << LastErrorText();
    EXPECT_EQ(OpenRc("SOFTWARE", Access::Write), kErrorRegistryIo);
    EXPECT_EQ(CreateDatabase(), kErrorRegistryIo);
    EXPECT_EQ(DeleteKeyTree("SOFTWARE"), kErrorRegistryIo);
    CloseDatabase();
    // Compared as a whole: a difference in a binary file makes no readable message.
    EXPECT_TRUE(testsupport::ReadFile(file) == before) << "the database has been changed";
    // Only the entries the root started with plus the file remain. Refusing left no journal, log
    // or index file behind.
    EXPECT_EQ(DirectoryNames(root.windows()), (std::set<std::string>{"SYSTEM", "SYSTEM.DAT"}));
  }
}

// A file of no bytes, as a fresh install may leave it, is the registry not set up yet.
TEST(RegistryDatabase, AnEmptyFileBecomesTheRegistry) {
  // A zero-length file reads as not found, and the first write open turns it into the registry.
  TempMachineRoot root;
  testsupport::WriteFile(root.windows() + "/SYSTEM.DAT", "");
  EXPECT_EQ(OpenRc("SOFTWARE", Access::Read), kErrorFileNotFound);
  KeyPtr key = Open("SOFTWARE", Access::Write);
  ASSERT_EQ(SetValue(key.get(), "V", kRegDword, Dword(3)), kErrorSuccess);
  CloseDatabase();
  Value value;
  ASSERT_EQ(QueryValue(Open("SOFTWARE", Access::Read).get(), "V", &value), kErrorSuccess);
  EXPECT_EQ(value.data, Dword(3));
  CloseDatabase();
}

// A database failure comes with its reason in words; a call that works leaves none.
TEST(RegistryDatabase, FailuresSayWhy) {
  // make spoils the fresh root in one way, and reason is a fragment that LastErrorText must
  // contain afterwards.
  struct Case {
    const char* name;
    std::function<void(const TempMachineRoot&)> make;
    Access access;
    const char* reason;
  };
  const Case cases[] = {
      {"no Windows directory",
       [](const TempMachineRoot& root) { std::filesystem::remove_all(root.windows()); },
       Access::Write, "does not exist"},
      {"the Windows directory is a file",
       [](const TempMachineRoot& root) {
         std::filesystem::remove_all(root.windows());
         testsupport::WriteFile(root.windows(), "x");
       },
       Access::Write, "not a directory"},
      {"the registry is a directory",
       [](const TempMachineRoot& root) {
         std::filesystem::create_directory(root.windows() + "/SYSTEM.DAT");
       },
       Access::Read, "a directory"},
      {"not an SQLite file",
       [](const TempMachineRoot& root) {
         testsupport::WriteFile(root.windows() + "/SYSTEM.DAT", std::string(4096, 'x'));
       },
       Access::Read, "not a database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempMachineRoot root;
    c.make(root);
    EXPECT_EQ(OpenRc("K", c.access), kErrorRegistryIo);
    EXPECT_TRUE(Contains(LastErrorText(), c.reason)) << LastErrorText();
    CloseDatabase();
  }
  // A successful call after the failures must leave LastErrorText empty, so a reason does not
  // linger from an earlier call.
  TempMachineRoot root;
  EXPECT_EQ(OpenRc("K", Access::Write), kErrorSuccess);
  EXPECT_EQ(LastErrorText(), "");
  CloseDatabase();
}

// A Windows directory this process may not enter: the registry is not called missing, the system's
// reason is given. Root passes every permission, so the call is made by a child process that
// gives its privileges up first.
TEST(RegistryDatabase, ARegistryThatMayNotBeReachedSaysPermissionDenied) {
  TempMachineRoot root;
  // Writing K first makes the database and the key exist. A later failure can then only come from
  // the permissions.
  KeyPtr key = Open("K", Access::Write);
  CloseDatabase();
  ASSERT_EQ(chmod(root.windows().c_str(), 0), 0);
  // The child's expectations would not reach this process, so the child sends its result code and
  // error text back through this pipe.
  int result[2];
  ASSERT_EQ(pipe(result), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(result[0]);
    const uid_t nobody = 65534;
    // setgid must come before setuid, because once the user id is dropped the group can no longer
    // be changed. Exit status 2 means privileges could not be given up, and the parent then skips
    // the test.
    if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(2);
    KeyPtr read;
    long rc = OpenKey("K", Access::Read, &read);
    std::string answer = std::to_string(rc) + " " + LastErrorText();
    if (write(result[1], answer.data(), answer.size()) < 0) _exit(3);
    _exit(0);
  }
  // The parent closes its write end so that read returns end-of-file once the child exits.
  // Otherwise the loop below would block forever.
  close(result[1]);
  std::string answer;
  char buffer[256];
  for (ssize_t n; (n = read(result[0], buffer, sizeof(buffer))) > 0;) answer.append(buffer, n);
  close(result[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Permissions are restored before the skip or the final assertions, so the temporary root can
  // still be removed.
  chmod(root.windows().c_str(), 0755);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot give up root here";
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Both the result code and the system's own message text are compared.
  EXPECT_EQ(answer, "1016 Permission denied");
}

TEST(RegistryDatabase, FollowsTheSelectedMachineRoot) {
  TempMachineRoot first;
  KeyPtr key = Open("Machine", Access::Write);
  ASSERT_EQ(SetValue(key.get(), "Name", kRegSz, Bytes("first")), kErrorSuccess);
  {
    // The nested root selects another database file. Reading Machine there finds nothing, and the
    // write lands in the second root's file.
    TempMachineRoot second;
    EXPECT_EQ(OpenRc("Machine", Access::Read), kErrorFileNotFound);
    KeyPtr other = Open("Machine", Access::Write);
    ASSERT_EQ(SetValue(other.get(), "Name", kRegSz, Bytes("second")), kErrorSuccess);
    EXPECT_TRUE(FileExists(second.windows() + "/SYSTEM.DAT"));
    CloseDatabase();
  }
  // Once the second root is gone, calls follow the first root again and see its value.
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
  // The open connection notices the file is gone. The key is not found, the old handle is an
  // invalid handle, and reading does not create a new file.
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
  // Keys are looked up case-insensitively. The parent keeps the spelling it was first created
  // with, "Software", even though the later path spelled it in capitals.
  EXPECT_EQ(SubKeys(""), std::vector<std::string>{"Software"});
  EXPECT_EQ(SubKeys("software"), (std::vector<std::string>{"Other", "Tavo"}));

  ASSERT_EQ(SetValue(written.get(), "Surface", kRegSz, Bytes("OVL_YUY2")), kErrorSuccess);
  // Writing "SURFACE" replaces the data of the existing value but keeps its name as first spelled,
  // so one value remains.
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
  // Doubled, leading and trailing backslashes give empty components, which are dropped. Every
  // spelling reaches the same key, whose path() is the normalized form.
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
  // The empty name is the key's default value. Text and binary data may be empty, and bytes above
  // 0x7f in text are stored unchanged.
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

  // Rewriting a value with another type replaces the type along with the data.
  ASSERT_EQ(SetValue(key.get(), "Testmode", kRegSz, Bytes("1234")), kErrorSuccess);
  ASSERT_EQ(QueryValue(key.get(), "Testmode", &value), kErrorSuccess);
  EXPECT_EQ(value.type, kRegSz);
  EXPECT_EQ(value.data, Bytes("1234"));
}

TEST_F(Registry, TextEndsAtItsTerminator) {
  KeyPtr key = Open("K", Access::Write);
  // Text is cut at its first NUL and no terminator is stored. "ab\0cd" is stored as "ab", and a
  // lone NUL is stored as empty text.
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
  // A kRegDword must be exactly four bytes. The other type numbers listed are refused even with
  // four bytes of data.
  const std::pair<uint32_t, size_t> cases[] = {
      {kRegDword, 0}, {kRegDword, 3}, {kRegDword, 5}, {2, 4}, {7, 4}, {0, 4},
  };
  for (const auto& [type, size] : cases) {
    std::vector<uint8_t> data(size, 1);
    EXPECT_EQ(SetValue(key.get(), "V", type, data), kErrorInvalidParameter) << type << " " << size;
  }
  // QueryValue accepts a null output to test for existence. None of the refused writes created V.
  EXPECT_EQ(QueryValue(key.get(), "V", nullptr), kErrorFileNotFound);
}

TEST_F(Registry, AKeyOpenedForReadingCannotWrite) {
  KeyPtr writer = Open("K", Access::Write);
  ASSERT_EQ(SetValue(writer.get(), "V", kRegDword, Dword(1)), kErrorSuccess);
  KeyPtr reader = Open("K", Access::Read);
  // A handle opened for reading refuses to change or add values with access denied, and the stored
  // value stays as it was.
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
  // Missing keys opened for reading are not created, and neither are the keys on the way to them.
  for (const char* path : {"A\\B", "A\\B\\C", "X"})
    EXPECT_EQ(OpenRc(path, Access::Read), kErrorFileNotFound) << path;
  EXPECT_EQ(SubKeys(""), std::vector<std::string>{"A"});
  EXPECT_TRUE(SubKeys("A").empty());
}

TEST_F(Registry, OpeningForWritingCreatesTheParents) {
  // A write open creates each missing ancestor in turn. Each parent then lists exactly one child.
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
  // The path is matched case-insensitively. B and its child C go with all their values, while the
  // sibling D is untouched.
  EXPECT_EQ(DeleteKeyTree("a\\b"), kErrorSuccess);
  EXPECT_EQ(SubKeys("A"), std::vector<std::string>{"D"});
  EXPECT_EQ(OpenRc("A\\B\\C", Access::Read), kErrorFileNotFound);
  Value value;
  EXPECT_EQ(QueryValue(Open("A\\D", Access::Read).get(), "V", &value), kErrorSuccess);
  EXPECT_EQ(value.data, Bytes("A\\D"));
  // A key made again under the old name starts empty.
  EXPECT_EQ(QueryValue(Open("A\\B", Access::Write).get(), "V", &value), kErrorFileNotFound);

  EXPECT_EQ(DeleteKeyTree("A\\Missing"), kErrorFileNotFound);
  // An empty path, or one made only of separators, names no key and is refused, so the whole tree
  // can never be deleted this way.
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

// A handle stays tied to the key it was opened on, not to its path. After the tree is deleted and
// A\B is created again, every call through the old handle is an invalid handle, just as a null
// handle is.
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
  // The order ignores letter case. "Alpha" comes before "ALPHA2" because it is a prefix of it.
  // Plain byte order would put every capital first.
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
  // BEGIN IMMEDIATE takes the write lock on the other connection. The thread keeps it for 300 ms,
  // so SetValue must wait for the lock rather than fail busy.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread release([other] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  });
  long rc = SetValue(key.get(), "V", kRegDword, Dword(7));
  // The thread is joined before rc is checked, so a failing ASSERT cannot leave it running.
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
      // The top byte is widened first because shifting it by 24 as an int could overflow for bytes
      // of 0x80 and above.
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
    // _exit ends the child without running the test framework's teardown, and the count of failed
    // calls becomes its exit status.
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
    // Each counter was incremented once per round, so it must equal kRounds. A lost write would
    // leave it lower.
    EXPECT_EQ(counter.data, Dword(kRounds)) << self;
    for (int i = 0; i < kRounds; ++i) expectedCommon.insert(self + "_" + std::to_string(i));
  }
  std::vector<Value> values;
  ASSERT_EQ(EnumValues(Open("Shared\\Common", Access::Read).get(), &values), kErrorSuccess);
  std::set<std::string> common;
  for (const Value& value : values) {
    common.insert(value.name);
    // substr(3) skips the "P0_" or "P1_" prefix, so "P1_57" gives round 57. This works only
    // because the process numbers have one digit.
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
    // Every round key must hold both processes' values. Enumeration is in name order, so P0 comes
    // first.
    EXPECT_EQ(found, (decltype(found){{"P0", Bytes("P0")}, {"P1", Bytes("P1")}})) << i;
  }
}

// How the last process to use the registry left it behind.
enum class LeftBehind {
  Closed,           // closed normally: the journal files are gone
  JournalKept,      // its write-ahead log and shared index kept for readers without write access
  WriterEnded,      // a writer ended without closing: its last write is only in the log
  LogWithoutIndex,  // as WriterEnded, and the shared index has been removed since
};

// Leaves the registry with V = 1 in key A, and V = 2 written last, as the case says.
void PrepareRegistry(LeftBehind left) {
  KeyPtr key = Open("A", Access::Write);
  ASSERT_EQ(SetValue(key.get(), "V", kRegDword, Dword(1)), kErrorSuccess);
  CloseDatabase();
  const std::string file = platform::RegistryFile();
  // A separate connection writes 2 over the value. It then asks SQLite to keep the write-ahead log
  // files when it closes, so they remain next to the database.
  if (left == LeftBehind::JournalKept) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, "UPDATE reg_values SET data = x'02000000'", nullptr, nullptr, nullptr),
        SQLITE_OK);
    int keep = 1;
    sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
    sqlite3_close(db);
  } else if (left == LeftBehind::WriterEnded || left == LeftBehind::LogWithoutIndex) {
    // The child writes 2 and exits without closing. Its write is then left in the log, not yet
    // copied into the database file.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      KeyPtr again;
      bool ok = OpenKey("A", Access::Write, &again) == kErrorSuccess &&
                SetValue(again.get(), "V", kRegDword, Dword(2)) == kErrorSuccess;
      _exit(ok ? 0 : 1);  // without closing: the write stays in the log
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Removing the shared index leaves a log that no process without write access can rebuild the
    // index for.
    if (left == LeftBehind::LogWithoutIndex) std::filesystem::remove(file + "-shm");
  }
}

// On a read-only machine root the registry is read as it was last written, whatever state the
// last process left it in, and every write fails saying that the registry is read-only.
TEST(RegistryDatabase, AReadOnlyRootIsReadAndRefusesWrites) {
  struct Case {
    const char* name;
    LeftBehind left;
    uint32_t value;
  };
  // LogWithoutIndex is left out here because that state cannot be read.
  // AReadOnlyRootDoesNotHideTheLastWrites covers it.
  const Case cases[] = {
      {"closed", LeftBehind::Closed, 1},
      {"journal kept", LeftBehind::JournalKept, 2},
      {"writer ended without closing", LeftBehind::WriterEnded, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempMachineRoot root;
    PrepareRegistry(c.left);
    const std::set<std::string> files = DirectoryNames(root.windows());
    testsupport::ReadOnlyMount readOnly(root.windows());
    // Skipping returns from the whole test, so the remaining cases do not run either.
    if (!readOnly.mounted()) GTEST_SKIP() << "cannot mount a directory read-only here";

    KeyPtr key = Open("A", Access::Read);
    // Opening for reading leaves no error text even when journal files are present.
    EXPECT_EQ(LastErrorText(), "");
    Value value;
    ASSERT_EQ(QueryValue(key.get(), "V", &value), kErrorSuccess);
    EXPECT_EQ(value.data, Dword(c.value));
    std::vector<Value> values;
    EXPECT_EQ(EnumValues(key.get(), &values), kErrorSuccess);
    EXPECT_EQ(values.size(), 1u);
    // Start-up asks for the database; there is nothing to create.
    EXPECT_EQ(CreateDatabase(), kErrorSuccess);

    // A write handle to the existing key can still be opened. It is the writes through it, and
    // creating a new key, that fail with an I/O error naming the read-only state.
    KeyPtr writer = Open("A", Access::Write);
    EXPECT_EQ(SetValue(writer.get(), "V", kRegDword, Dword(9)), kErrorRegistryIo);
    EXPECT_TRUE(Contains(LastErrorText(), "read-only")) << LastErrorText();
    EXPECT_EQ(OpenRc("A\\New", Access::Write), kErrorRegistryIo);
    EXPECT_TRUE(Contains(LastErrorText(), "read-only")) << LastErrorText();
    EXPECT_EQ(DeleteValue(writer.get(), "V"), kErrorRegistryIo);
    EXPECT_EQ(DeleteKeyTree("A"), kErrorRegistryIo);
    // The refused writes changed nothing that can be read.
    ASSERT_EQ(QueryValue(key.get(), "V", &value), kErrorSuccess);
    EXPECT_EQ(value.data, Dword(c.value));
    CloseDatabase();
    // After closing, the directory lists exactly the files it had before the mount.
    EXPECT_EQ(DirectoryNames(root.windows()), files);
  }
}

// A process that may write the Windows directory changes the registry while this one reads it
// through a read-only view of the directory: every read shows the last committed write.
TEST(RegistryDatabase, AReadOnlyViewFollowsAWriter) {
  TempMachineRoot root;
  PrepareRegistry(LeftBehind::Closed);
  const std::string file = root.windows() + "/SYSTEM.DAT";
  TempMachineRoot view;
  // view is the selected root, so registry calls read root's Windows directory through this
  // read-only view. The writer below uses the real path.
  testsupport::ReadOnlyMount readOnly(view.windows(), root.windows());
  if (!readOnly.mounted()) GTEST_SKIP() << "cannot mount a directory read-only here";
  // Each read opens the key anew and checks the value, so every call shows what the writer last
  // committed.
  auto read = [] {
    Value value;
    KeyPtr key = Open("A", Access::Read);
    EXPECT_EQ(QueryValue(key.get(), "V", &value), kErrorSuccess);
    return value.data;
  };
  EXPECT_EQ(read(), Dword(1));

  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &writer), SQLITE_OK);
  auto set = [writer](const char* sql) {
    EXPECT_EQ(sqlite3_exec(writer, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  };
  set("UPDATE reg_values SET data = x'02000000'");
  EXPECT_EQ(read(), Dword(2));
  set("UPDATE reg_values SET data = x'03000000'");
  EXPECT_EQ(read(), Dword(3));
  sqlite3_close(writer);
  // The value stays the same after the writer closes its connection and the log files are cleaned
  // up.
  EXPECT_EQ(read(), Dword(3));
  CloseDatabase();
}

// Writes left in the log whose shared index is gone cannot be read without write access: the
// registry is not shown without them.
TEST(RegistryDatabase, AReadOnlyRootDoesNotHideTheLastWrites) {
  TempMachineRoot root;
  PrepareRegistry(LeftBehind::LogWithoutIndex);
  testsupport::ReadOnlyMount readOnly(root.windows());
  if (!readOnly.mounted()) GTEST_SKIP() << "cannot mount a directory read-only here";
  // The older value from the database file is not shown. The open fails, and the reason names the
  // log file that holds the newer write.
  EXPECT_EQ(OpenRc("A", Access::Read), kErrorRegistryIo);
  EXPECT_TRUE(Contains(LastErrorText(), "SYSTEM.DAT-wal")) << LastErrorText();
  CloseDatabase();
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
    // The connection is closed before forking so no child inherits it. The fresh root per round
    // means each round starts with no registry.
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
        // Every nonzero code counts as a failure. The total, at most six, becomes the child's exit
        // status.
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
      // Every process's key must hold all kValues values, so no creation or write was lost.
      EXPECT_EQ(values.size(), static_cast<size_t>(kValues)) << process;
    }
    CloseDatabase();
  }
}

}  // namespace
