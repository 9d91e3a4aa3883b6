/*
 * Tests the INI-style profile functions in platform::profile. GetString, GetInt, KeyNames and
 * SectionNames read values and names; WriteString sets a key, deletes a key or deletes a section;
 * Edit gathers several writes and replaces the file once at Commit; CanWrite reports whether a
 * write could succeed. The cases pin down the parsing rules, truncation by buffer size, the
 * minimal text changes a write makes, and which names and values are refused. Unchanged inodes
 * show that a file was not rewritten, and directory listings show that no temporary file was left
 * behind. Some tests fork writer processes or mount a small tmpfs, and a test is skipped when that
 * mount cannot be made.
 */
#include "platform/profile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/profile_parser.h"
#include "support/scratch_mount.h"
#include "support/temp_dir.h"

namespace profile = platform::profile;
using testsupport::FillDisk;
using testsupport::ReadFile;
using testsupport::ScratchMount;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

using namespace std::string_literals;  // "...\0..."s keeps NUL bytes

// Gives 0 when lstat fails. lstat looks at a link itself, so a file replaced by a write shows a
// new inode number, while an untouched file keeps its old one.
ino_t InodeOf(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Entries come in directory order, which is unspecified, so callers sort whenever more than one
// name may be present.
std::vector<std::string> DirectoryNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// dir_ is declared before file_ and members are initialised in declaration order, so file_ can be
// built from dir_. Each test gets its own folder.
class ProfileTest : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string file_ = dir_.Join("TEST.INI");
};

// One file that holds every kind of line the reader must understand.
const std::string kReadFixture =
    "; leading comment\r\n"
    "Orphan=before any section\r\n"
    "[Alpha]  text after the bracket\r\n"
    "Key1=value one\r\n"
    "  key2 =\t spaced \t\r\n"
    "Quoted=\"  in quotes  \"\r\n"
    "Half=\"open\r\n"
    "Empty=\r\n"
    "EmptyQuotes=\"\"\r\n"
    "garbage line\r\n"
    "# hashed=1\r\n"
    ";semi=1\r\n"
    "KEY1=second of a duplicate\r\n"
    "Eq=b=c\r\n"
    "Cut\0ed=1\r\n"s
    "Nul=abc\0def\r\n"s
    "[ALPHA]\r\n"
    "Later=in a duplicate section\r\n"
    "[ beta ]\n"
    "k=v";

// bufferSize includes room for a terminating NUL, so 6 yields the five characters "value", 1 and 0
// yield "", and even the default is cut: 3 turns "dflt" into "df".
struct ReadCase {
  const char* section;
  const char* key;
  size_t bufferSize;
  const char* expected;  // "dflt" where the default must come back
};

// Over the fixture, names match with case ignored and surrounding blanks trimmed, and values are
// trimmed unless quoted. An empty or "" value counts as absent. Lines before any section, comment
// lines and lines without "=" are never found.
TEST_F(ProfileTest, GetStringFollowsTheReaderRules) {
  WriteFile(file_, kReadFixture);
  const ReadCase cases[] = {
      {"Alpha", "Key1", 256, "value one"},
      {"ALPHA", "key1", 256, "value one"},  // names ignore letter case, the first key wins
      {" alpha ", "\tKEY1 ", 256, "value one"},
      {"Alpha", "key2", 256, "spaced"},
      {"Alpha", "Quoted", 256, "  in quotes  "},
      {"Alpha", "Half", 256, "\"open"},
      {"Alpha", "Empty", 256, "dflt"},
      {"Alpha", "EmptyQuotes", 256, "dflt"},
      {"Alpha", "garbage line", 256, "dflt"},
      {"Alpha", "# hashed", 256, "dflt"},
      {"Alpha", ";semi", 256, "dflt"},
      {"Alpha", "Eq", 256, "b=c"},
      {"Alpha", "Cut", 256, "dflt"},  // the NUL ends the line's text before the "="
      {"Alpha", "Nul", 256, "abc"},
      {"Alpha", "Later", 256, "dflt"},  // only the first section of a name is read
      {"Beta", "K", 256, "v"},          // LF line and no final line break
      {"Alpha", "Orphan", 256, "dflt"},
      {"", "Orphan", 256, "dflt"},
      {"Gamma", "Key1", 256, "dflt"},
      {"Alpha", "Key1", 6, "value"},
      {"Alpha", "Key1", 1, ""},
      {"Alpha", "Key1", 0, ""},
      {"Alpha", "Missing", 3, "df"},
  };
  for (const ReadCase& c : cases) {
    // Every lookup uses "dflt" as its default, which is why the table writes "dflt" where nothing
    // should be found.
    EXPECT_EQ(profile::GetString(file_, c.section, c.key, "dflt", c.bufferSize), c.expected)
        << "[" << c.section << "] " << c.key << " in " << c.bufferSize;
  }
}

// A missing file, a directory and an empty name all read like a file without the key: defaults and
// empty lists, never an error.
TEST_F(ProfileTest, UnreadableFilesGiveTheDefault) {
  std::filesystem::create_directory(dir_.Join("DIR.INI"));
  // The loop variable is a const reference into the initializer list, whose temporaries live until
  // the loop ends.
  for (const std::string& name : {dir_.Join("MISSING.INI"), dir_.Join("DIR.INI"), std::string()}) {
    EXPECT_EQ(profile::GetString(name, "a", "k", "dflt", 80), "dflt") << name;
    EXPECT_EQ(profile::GetInt(name, "a", "k", -7), -7) << name;
    EXPECT_TRUE(profile::KeyNames(name, "a", 1024).empty()) << name;
    EXPECT_TRUE(profile::SectionNames(name, 1024).empty()) << name;
  }
}

// Only an optional sign and decimal digits are read. Reading stops at the first other character, a
// value with no digits gives 0, and anything beyond the int range is clamped to INT_MAX or
// INT_MIN.
TEST_F(ProfileTest, GetIntReadsTheLeadingNumberAndClamps) {
  struct IntCase {
    const char* value;
    int expected;
  };
  const IntCase cases[] = {
      {"12", 12},
      {"-34", -34},
      {"+7", 7},
      {"007", 7},
      {"12abc", 12},
      {"640 x 480", 640},
      {"abc", 0},
      {"-", 0},
      {"0x10", 0},
      {"\"  -5\"", -5},  // quotes removed, then blanks skipped
      {"2147483647", INT_MAX},
      {"2147483648", INT_MAX},
      {"99999999999999999999999", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-2147483649", INT_MIN},
      {"-99999999999999999999999", INT_MIN},
  };
  // The loop writes one key per case, "v0", "v1" and so on, in section "[n]". The lookups spell
  // them "N" and "V0", which also checks that case is ignored.
  std::string text = "[n]\r\n";
  for (size_t i = 0; i < std::size(cases); ++i) {
    text += "v" + std::to_string(i) + "=" + cases[i].value + "\r\n";
  }
  text += "empty=\r\n";
  WriteFile(file_, text);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(profile::GetInt(file_, "N", "V" + std::to_string(i), 99), cases[i].expected)
        << cases[i].value;
  }
  // An empty value and a missing key both give the default, whereas "abc" gives 0.
  EXPECT_EQ(profile::GetInt(file_, "n", "empty", 99), 99);
  EXPECT_EQ(profile::GetInt(file_, "n", "absent", 99), 99);
}

// Each name costs its length plus one NUL, and the list needs one more NUL at the end. With block
// size 11, "AB", "c" and "DEF" take 3+2+4 = 9 bytes; adding "g" would need 2+1 more, which makes
// 12, so the list stops at "DEF".
TEST_F(ProfileTest, NamesAreListedInFileOrderAsFarAsTheBlockHoldsThem) {
  WriteFile(file_,
            "[one]\r\nAB=1\r\nc=2\r\n; x=3\r\njunk\r\nDEF=4\r\nab=dup\r\ng=5\r\n"
            "[Two]\r\n[ONE]\r\nlater=1\r\n[three]\r\n");
  struct BlockCase {
    size_t blockSize;
    std::vector<std::string> keys;      // of [one]: "AB\0c\0DEF\0g\0\0" needs 12
    std::vector<std::string> sections;  // "one\0Two\0three\0\0" needs 15
  };
  const BlockCase cases[] = {
      {0, {}, {}},
      {1, {}, {}},
      {4, {"AB"}, {}},
      {5, {"AB"}, {"one"}},
      {9, {"AB", "c"}, {"one", "Two"}},
      {11, {"AB", "c", "DEF"}, {"one", "Two"}},
      {12, {"AB", "c", "DEF", "g"}, {"one", "Two"}},
      {14, {"AB", "c", "DEF", "g"}, {"one", "Two"}},
      {15, {"AB", "c", "DEF", "g"}, {"one", "Two", "three"}},
  };
  for (const BlockCase& c : cases) {
    EXPECT_EQ(profile::KeyNames(file_, "ONE", c.blockSize), c.keys) << c.blockSize;
    EXPECT_EQ(profile::SectionNames(file_, c.blockSize), c.sections) << c.blockSize;
  }
  // A name that does not fit ends the list, even when a later one would fit.
  WriteFile(file_, "[s]\r\nlongname=1\r\nb=2\r\n");
  // "longname" needs 9 bytes plus the final NUL, which makes 10 and exceeds 9, so the list is
  // empty even though "b" alone would fit.
  EXPECT_TRUE(profile::KeyNames(file_, "s", 9).empty());
  EXPECT_TRUE(profile::KeyNames(file_, "absent", 1024).empty());
}

// A null key deletes the whole section, and a null value deletes the key.
struct EditCase {
  const char* name;
  std::string before;
  const char* section;
  std::optional<std::string_view> key;
  std::optional<std::string_view> value;
  std::string after;
};

// The cases show the edits leave everything else alone: the line endings, comments and garbage
// lines around a change stay as they were. A new key goes after the section's last key line, and a
// new section follows a blank line. Deleting a key removes its duplicates, and deleting a section
// removes every occurrence.
TEST_F(ProfileTest, WritesChangeOnlyWhatTheyConcern) {
  const EditCase cases[] = {
      {"replace keeps spelling, comments and CR LF",
       "; head\r\n[a]\r\n; c\r\n  k = old ; x\r\n\r\n[b]\r\nz=1\r\n", "A", "K", "new",
       "; head\r\n[a]\r\n; c\r\nk=new\r\n\r\n[b]\r\nz=1\r\n"},
      {"replace in LF text", "[a]\nk=1\nj=2\n", "a", "j", "3", "[a]\nk=1\nj=3\n"},
      {"mixed endings stay as they are", "[a]\nk=1\r\nj=2\n", "a", "k", "9", "[a]\nk=9\r\nj=2\n"},
      {"new key takes the first line ending", "[a]\nk=1\r\n[b]\r\n", "a", "n", "v",
       "[a]\nk=1\r\nn=v\n[b]\r\n"},
      {"new key goes before trailing comments and blank lines",
       "[a]\r\nx=1\r\njunk\r\n; about b\r\n\r\n[b]\r\n", "a", "y", "2",
       "[a]\r\nx=1\r\njunk\r\ny=2\r\n; about b\r\n\r\n[b]\r\n"},
      {"new key in an empty section", "[a]\r\n[b]\r\n", "a", "n", "v", "[a]\r\nn=v\r\n[b]\r\n"},
      {"first of duplicate keys and sections", "[a]\r\nk=1\r\nK=2\r\n[A]\r\nk=3\r\n", "a", "k", "9",
       "[a]\r\nk=9\r\nK=2\r\n[A]\r\nk=3\r\n"},
      {"last line without line break replaced", "[a]\r\nk=1", "a", "k", "2", "[a]\r\nk=2"},
      {"key appended after a last line without line break", "[a]\r\nk=1", "a", "j", "2",
       "[a]\r\nk=1\r\nj=2\r\n"},
      {"new section after a blank line", "[a]\nk=1", "b", "x", "1", "[a]\nk=1\n\n[b]\nx=1\n"},
      {"new section when the file ends in a blank line", "[a]\r\nk=1\r\n\r\n", "b", "x", "1",
       "[a]\r\nk=1\r\n\r\n[b]\r\nx=1\r\n"},
      {"new section in an empty file", "", "b", "x", "1", "[b]\r\nx=1\r\n"},
      {"new section after lines without a section", "; c\n", "b", "x", "1", "; c\n\n[b]\nx=1\n"},
      {"garbage, NUL bytes and long lines kept",
       "[a]\r\njunk\r\nx\0yz=1\r\n"s + std::string(70000, 'L') + "\r\nk=1\r\n", "a", "k", "2",
       "[a]\r\njunk\r\nx\0yz=1\r\n"s + std::string(70000, 'L') + "\r\nk=2\r\n"},
      {"key deleted with its duplicates", "[a]\r\nk=1\r\nj=2\r\nK=3\r\n[b]\r\nk=4\r\n", "a", "k",
       std::nullopt, "[a]\r\nj=2\r\n[b]\r\nk=4\r\n"},
      {"last key without line break deleted", "[a]\nk=1\nj=2", "a", "j", std::nullopt,
       "[a]\nk=1\n"},
      {"section deleted with its lines, every occurrence",
       "; top\r\n[a]\r\nk=1\r\n; c\r\n\r\n[b]\r\nj=2\r\n[A]\r\nk=5\r\n", "a", std::nullopt,
       std::nullopt, "; top\r\n[b]\r\nj=2\r\n"},
      {"last section without line break deleted", "[a]\nk=1\n[b]\nj=2", "B", std::nullopt,
       std::nullopt, "[a]\nk=1\n"},
      {"last section deleted with the blank lines before it",
       "[a]\r\nk=1\r\n\r\n\r\n[TEMP]\r\nTEMP=TEMP\r\n", "TEMP", std::nullopt, std::nullopt,
       "[a]\r\nk=1\r\n"},
      {"a middle section leaves the blank lines before it",
       "[a]\r\nk=1\r\n\r\n[b]\r\nj=2\r\n\r\n[c]\r\n", "b", std::nullopt, std::nullopt,
       "[a]\r\nk=1\r\n\r\n[c]\r\n"},
  };
  // The file is rewritten from each case's before text, so the cases do not depend on one another.
  for (const EditCase& c : cases) {
    WriteFile(file_, c.before);
    EXPECT_TRUE(profile::WriteString(file_, c.section, c.key, c.value)) << c.name;
    EXPECT_EQ(ReadFile(file_), c.after) << c.name;
  }
}

// Values are written with the same key and read back, so each round checks exactly what the reader
// makes of the stored text.
TEST_F(ProfileTest, WrittenValuesReadBackAsAReaderSeesThem) {
  struct RoundTrip {
    const char* written;
    const char* read;
  };
  const RoundTrip cases[] = {
      {"plain", "plain"},
      {"  padded\t", "padded"},
      {"\"  quoted \"", "  quoted "},
      {"a=b", "a=b"},
      {"", "dflt"},
      {"; not a comment", "; not a comment"},
  };
  for (const RoundTrip& c : cases) {
    ASSERT_TRUE(profile::WriteString(file_, "s", "k", c.written)) << c.written;
    EXPECT_EQ(profile::GetString(file_, "s", "k", "dflt", 256), c.read) << c.written;
  }
  // A long value is stored whole and cut only by the reader's buffer.
  std::string text(100000, 'v');
  ASSERT_TRUE(profile::WriteString(file_, "s", "long", text));
  EXPECT_EQ(profile::GetString(file_, "s", "long", "", 256), text.substr(0, 255));
  EXPECT_EQ(profile::GetString(file_, "s", "long", "", text.size() + 1), text);
}

// Each of these writes must report success while leaving the inode and the bytes as they were,
// meaning no replacement file was written.
TEST_F(ProfileTest, NothingToChangeLeavesTheFileAlone) {
  const std::string text = "[a]\r\nk=v\r\nq=\"x\"\r\n";
  struct NoOp {
    const char* section;
    std::optional<std::string_view> key;
    std::optional<std::string_view> value;
  };
  const NoOp cases[] = {
      {"a", "k", "v"},
      {"A", "K", " v "},  // the reader would see the same
      {"a", "missing", std::nullopt},
      {"absent", "k", std::nullopt},
      {"absent", std::nullopt, std::nullopt},
  };
  WriteFile(file_, text);
  ino_t inode = InodeOf(file_);
  for (const NoOp& c : cases) {
    EXPECT_TRUE(profile::WriteString(file_, c.section, c.key, c.value)) << c.section;
    EXPECT_EQ(InodeOf(file_), inode) << "file was rewritten for [" << c.section << "]";
    EXPECT_EQ(ReadFile(file_), text);
  }
  // Deleting from a missing file does not create it.
  std::string missing = dir_.Join("NEW.INI");
  // Both a section delete and a key delete on a missing file succeed without creating it.
  EXPECT_TRUE(profile::WriteString(missing, "a", std::nullopt, std::nullopt));
  EXPECT_TRUE(profile::WriteString(missing, "a", "k", std::nullopt));
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(ProfileTest, WritingCreatesAMissingFileThroughMachineNames) {
  testsupport::TempMachineRoot root;
  // Inside the machine root the name may use "\" and any letter case.
  ASSERT_TRUE(profile::WriteString(root.path() + "\\windows\\New.ini", "s", "k", "v"));
  EXPECT_EQ(ReadFile(root.windows() + "/New.ini"), "[s]\r\nk=v\r\n");
  ASSERT_TRUE(profile::WriteString(root.path() + "/WINDOWS/NEW.INI", "s", "j", "w"));
  std::vector<std::string> names = DirectoryNames(root.windows());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"New.ini", "SYSTEM"}));
  EXPECT_EQ(ReadFile(root.windows() + "/New.ini"), "[s]\r\nk=v\r\nj=w\r\n");
}

// Writing through a symbolic link replaces the file it points to, keeps its mode 0640, and leaves
// the link itself a link.
TEST_F(ProfileTest, WritesKeepPermissionsAndReplaceTheFileALinkNames) {
  WriteFile(file_, "[a]\r\nk=1\r\n");
  ASSERT_EQ(chmod(file_.c_str(), 0640), 0);
  std::string link = dir_.Join("LINK.INI");
  ASSERT_EQ(symlink("TEST.INI", link.c_str()), 0);

  ASSERT_TRUE(profile::WriteString(link, "a", "k", "2"));
  struct stat info {};
  ASSERT_EQ(lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(ReadFile(file_), "[a]\r\nk=2\r\n");
  ASSERT_EQ(stat(file_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // A link to a file that does not exist yet: the file is made where the link points.
  std::string dangling = dir_.Join("DANGLING.INI");
  ASSERT_EQ(symlink("TARGET.INI", dangling.c_str()), 0);
  ASSERT_TRUE(profile::WriteString(dangling, "s", "k", "v"));
  EXPECT_EQ(ReadFile(dir_.Join("TARGET.INI")), "[s]\r\nk=v\r\n");
  ASSERT_EQ(lstat(dangling.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST_F(ProfileTest, RefusedWritesLeaveTheFileAsItWas) {
  const std::string text = "[a]\r\nk=v\r\n";
  struct Refused {
    const char* section;
    const char* key;
    std::string value;
  };
  // The refused cases cover values that contain CR, LF or NUL; keys that contain "=", are empty or
  // blank, or start with ";", "#" or "["; and sections that are empty or contain "]" or a line
  // break.
  const Refused cases[] = {
      {"a", "k", "two\r\nlines"},
      {"a", "k", "line\nbreak"},
      {"a", "k", "nul\0byte"s},
      {"a", "x=y", "v"},
      {"a", "", "v"},
      {"a", " ", "v"},
      {"a", ";k", "v"},
      {"a", "#k", "v"},
      {"a", "[k", "v"},
      {"a]", "k", "v"},
      {"", "k", "v"},
      {"a\nb", "k", "v"},
  };
  WriteFile(file_, text);
  ino_t inode = InodeOf(file_);
  for (const Refused& c : cases) {
    EXPECT_FALSE(profile::WriteString(file_, c.section, c.key, c.value))
        << "[" << c.section << "] " << c.key;
  }
  EXPECT_EQ(InodeOf(file_), inode);
  EXPECT_EQ(ReadFile(file_), text);
  // The file keeps its inode and content, and nothing else appears in the folder, so a refusal
  // happens before any temporary file is made.
  EXPECT_EQ(DirectoryNames(dir_.path()), std::vector<std::string>{"TEST.INI"});
}

TEST_F(ProfileTest, WritesThatCannotBeDoneFail) {
  std::filesystem::create_directory(dir_.Join("DIR.INI"));
  WriteFile(dir_.Join("PLAIN"), "not a directory");
  const std::string targets[] = {
      dir_.Join("DIR.INI"),      // the file is a directory
      dir_.Join("PLAIN/X.INI"),  // the directory is a regular file
      dir_.Join("NODIR/X.INI"),  // the directory does not exist
  };
  for (const std::string& target : targets) {
    EXPECT_FALSE(profile::WriteString(target, "s", "k", "v")) << target;
  }
  // Deleting a section also fails on a directory, and the later checks confirm that nothing was
  // created, changed or removed.
  EXPECT_FALSE(profile::WriteString(dir_.Join("DIR.INI"), "s", std::nullopt, std::nullopt));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Join("DIR.INI")));
  EXPECT_EQ(ReadFile(dir_.Join("PLAIN")), "not a directory");
  EXPECT_FALSE(std::filesystem::exists(dir_.Join("NODIR")));
}

TEST_F(ProfileTest, FailedWritesOnFullOrReadOnlyDisksKeepTheOldFile) {
  struct DiskCase {
    const char* name;
    bool full;
    bool readOnly;
  };
  const DiskCase cases[] = {{"full disk", true, false}, {"read-only disk", false, true}};
  const std::string text = "; keep\r\n[a]\r\nk=1\r\n";
  for (const DiskCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string mountPoint = dir_.Join(c.name);
    std::filesystem::create_directory(mountPoint);
    // A 64k tmpfs can be filled or remounted read-only without touching the real disk.
    ScratchMount disk(mountPoint, "size=64k");
    // GTEST_SKIP returns from the whole test body, so the remaining disk case is skipped too.
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    std::string file = mountPoint + "/CFG.INI";
    WriteFile(file, text);
    std::vector<std::string> names{"CFG.INI"};
    if (c.full) {
      FillDisk(mountPoint + "/FILLER");
      names.push_back("FILLER");
    }
    if (c.readOnly) {
      ASSERT_TRUE(disk.MakeReadOnly());
    }

    // A changed key, a new key and a section delete all fail, covering both the rewrite path and
    // the delete path.
    EXPECT_FALSE(profile::WriteString(file, "a", "k", "2"));
    EXPECT_FALSE(profile::WriteString(file, "a", "new", "2"));
    EXPECT_FALSE(profile::WriteString(file, "a", std::nullopt, std::nullopt));
    EXPECT_EQ(ReadFile(file), text);
    std::vector<std::string> left = DirectoryNames(mountPoint);
    std::sort(left.begin(), left.end());
    // Besides CFG.INI and FILLER, nothing may remain: a failed write must remove its temporary
    // file.
    EXPECT_EQ(left, names);  // no temporary file left behind
    // The reader still sees the old value 1.
    EXPECT_EQ(profile::GetInt(file, "a", "k", 0), 1);
  }
}

}  // namespace

namespace {

using platform::profile::detail::EditResult;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Several writes through one Edit reach the file as one replacement, only at Commit(); an Edit
// given up writes nothing, and reads through it see its own writes.
TEST_F(ProfileTest, AnEditWritesEverythingAtOnce) {
  const std::string text = "; keep\r\n[a]\r\nk=1\r\n[b]\r\nx=1\r\n";
  WriteFile(file_, text);
  {
    // This Edit is destroyed without Commit, and the file stays as it was.
    profile::Edit abandoned;
    ASSERT_TRUE(abandoned.Begin(file_));
    ASSERT_TRUE(abandoned.Write("a", "k", "2"));
  }
  EXPECT_EQ(ReadFile(file_), text);

  ino_t inode = InodeOf(file_);
  profile::Edit edit;
  ASSERT_TRUE(edit.Begin(file_));
  EXPECT_TRUE(edit.Write("a", "k", "2"));
  EXPECT_TRUE(edit.Write("b", std::nullopt, std::nullopt));
  EXPECT_TRUE(edit.WriteSection("c", {{"one", "1"}, {"two", "2"}}));
  // The refused write returns false, but the other pending writes are still committed.
  EXPECT_FALSE(edit.Write("a", "bad=key", "v"));  // refused; the rest still goes
  // snapshot() reads the pending text, so it sees "2" before anything reaches disk.
  EXPECT_EQ(edit.snapshot().GetString("a", "k", "", 16), "2");
  EXPECT_EQ(ReadFile(file_), text);
  EXPECT_EQ(InodeOf(file_), inode);
  ASSERT_TRUE(edit.Commit());
  // The committed text shows [b] removed with its line, and [c] appended after a blank line.
  EXPECT_EQ(ReadFile(file_), "; keep\r\n[a]\r\nk=2\r\n\r\n[c]\r\none=1\r\ntwo=2\r\n");
  EXPECT_EQ(DirectoryNames(dir_.path()), std::vector<std::string>{"TEST.INI"});
  // After Commit the Edit accepts no more writes until Begin is called again.
  EXPECT_FALSE(edit.Write("a", "k", "3"));  // committed: a new Begin() is needed

  profile::Edit nowhere;
  // Begin fails when the folder is missing, and after that Write and Commit fail as well.
  EXPECT_FALSE(nowhere.Begin(dir_.Join("missing/X.INI")));
  EXPECT_FALSE(nowhere.Write("a", "k", "v"));
  EXPECT_FALSE(nowhere.Commit());
}

// Rewriting a section in one pass gives exactly the text that deleting it and writing each
// entry in turn gives.
TEST(ProfileReplaceSection, EqualsTheDeletionAndOneWritePerEntry) {
  struct Case {
    const char* name;
    std::string text;
    std::string section;
    Entries entries;
  };
  const Case cases[] = {
      {"empty file", "", "S", {{"A", "1"}, {"B", "2"}}},
      {"section in the middle",
       "[x]\r\nk=v\r\n[S]\r\nold=1\r\n; c\r\n[y]\r\nk=v\r\n",
       "s",
       {{"NUMBERS", "2"}, {"MODE_1", "640 x 480"}, {"MODE_2", "800 x 600"}}},
      {"duplicate sections", "[S]\r\na=1\r\n[t]\r\n[S]\r\nb=2\r\n", "S", {{"c", "3"}}},
      {"LF and no final line break", "[x]\nk=v", "S", {{"a", "1"}}},
      {"ends in a blank line", "[x]\r\nk=v\r\n\r\n", "S", {{"a", "1"}}},
      {"repeated keys", "", "S", {{"a", "1"}, {"b", "2"}, {"A", " 3 "}, {"b", "2"}}},
      {"refused entries",
       "[S]\r\nz=0\r\n",
       "S",
       {{"a=b", "1"}, {"ok", "1"}, {"", "2"}, {"v", "x\ny"}, {" spaced ", " v "}}},
      {"nothing to write", "[x]\r\n[S]\r\na=1\r\n", "S", {}},
      {"nothing there, nothing to write", "[x]\r\n", "S", {}},
      {"refused section", "[x]\r\n", "a]b", {{"k", "v"}}},
      {"same as before", "[S]\r\na=1\r\n", "S", {{"a", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The expected text is built step by step with detail::Edit: first the section is deleted,
    // then one write per entry, counting each Refused result.
    std::string expected = c.text;
    size_t expectedRefused = 0;
    std::string next;
    if (platform::profile::detail::Edit(expected, c.section, std::nullopt, std::nullopt, &next) ==
        EditResult::Changed)
      expected = next;
    for (const auto& [key, value] : c.entries) {
      switch (platform::profile::detail::Edit(expected, c.section, key, value, &next)) {
        case EditResult::Changed:
          expected = next;
          break;
        case EditResult::Refused:
          ++expectedRefused;
          break;
        case EditResult::Unchanged:
          break;
      }
    }
    // out starts as "untouched" so the test can tell whether an Unchanged result still wrote to
    // it.
    std::string out = "untouched";
    size_t refused = 0;
    EditResult result =
        platform::profile::detail::ReplaceSection(c.text, c.section, c.entries, &out, &refused);
    EXPECT_EQ(refused, expectedRefused);
    // When the step-by-step result equals the input, as in "same as before", ReplaceSection must
    // report Unchanged and leave out alone.
    if (expected == c.text) {
      EXPECT_EQ(result, EditResult::Unchanged);
      EXPECT_EQ(out, "untouched");
    } else {
      EXPECT_EQ(result, EditResult::Changed);
      EXPECT_EQ(out, expected);
    }
  }
}

// Processes writing the same file at once each read, change and replace it; the lock beside
// the file makes them take turns, so no update is lost.
TEST_F(ProfileTest, WritersInSeveralProcessesLoseNothing) {
  // 4 processes times 40 rounds give 160 keys in [shared]. The odd rounds, 20 per process, also
  // write each process's own section through an Edit.
  constexpr int kProcesses = 4;
  constexpr int kRounds = 40;
  WriteFile(file_, "[shared]\r\n");
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int r = 0; r < kRounds; ++r) {
        const std::string key = "p" + std::to_string(p) + "_" + std::to_string(r);
        if (r % 2 == 0) {
          // ok comes last in the && so the write runs even after an earlier round failed.
          ok = profile::WriteString(file_, "shared", key, "v") && ok;
        } else {
          profile::Edit edit;
          ok = edit.Begin(file_) && edit.Write("shared", key, "v") &&
               edit.Write("own" + std::to_string(p), key, "v") && edit.Commit() && ok;
        }
      }
      // _exit ends the child without running the atexit handlers and static destructors it
      // inherited from the test process.
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // 1 << 20 bytes is far more than the 160 names need, so the block size cannot cut the list.
  std::vector<std::string> keys = profile::KeyNames(file_, "shared", 1 << 20);
  EXPECT_EQ(keys.size(), size_t{kProcesses * kRounds});
  for (int p = 0; p < kProcesses; ++p) {
    EXPECT_EQ(profile::KeyNames(file_, "own" + std::to_string(p), 1 << 20).size(),
              size_t{kRounds / 2});
  }
  // After all writers finish, no other file remains in the folder.
  EXPECT_EQ(DirectoryNames(dir_.path()), std::vector<std::string>{"TEST.INI"});
}

// Temporary files that killed writers left beside the file go at the next write: those whose
// process is gone and those too old to belong to a write in progress. Others stay.
TEST_F(ProfileTest, TemporaryFilesOfUnfinishedWritesGoAtTheNextWrite) {
  WriteFile(file_, "[a]\r\nk=1\r\n");
  // The child exits at once, so after waitpid its pid no longer belongs to a running process.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  const std::string alive = std::to_string(getpid());
  const std::string dead = std::to_string(gone);
  struct Leftover {
    std::string name;
    bool old;
    bool removed;
  };
  // The names follow the pattern "." + file name + "." + pid + "-" + number + "-" + number +
  // ".tmp". A dead pid is removed even when the file is new, and this process's pid is removed
  // only when the file is old. Names of other files, or names that break the pattern, are kept.
  const Leftover leftovers[] = {
      {".TEST.INI." + dead + "-0-123.tmp", false, true},
      {".TEST.INI." + alive + "-7-456.tmp", true, true},
      {".TEST.INI." + alive + "-8-789.tmp", false, false},  // a write of this process
      {".OTHER.INI." + dead + "-0-1.tmp", true, false},     // another file's
      {".TEST.INI.x-0-1.tmp", true, false},                 // not one of ours
      {".TEST.INI." + dead + "-0.tmp", true, false},
      {"TEST.INI." + dead + "-0-1.tmp", true, false},
  };
  for (const Leftover& leftover : leftovers) {
    std::string path = dir_.Join(leftover.name);
    WriteFile(path, "cut");
    if (leftover.old) {
      // Both the access time and the modification time are set an hour back.
      struct timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
  }
  ASSERT_TRUE(profile::WriteString(file_, "a", "k", "2"));
  for (const Leftover& leftover : leftovers) {
    EXPECT_EQ(std::filesystem::exists(dir_.Join(leftover.name)), !leftover.removed)
        << leftover.name;
  }
}

// The start-up question whether the configuration file can be written is answered without
// writing it: its bytes, inode and time stamp stay, and nothing is left beside it.
TEST_F(ProfileTest, CanWriteAsksWithoutWriting) {
  const std::string text = "; delivered\r\n[a]\r\nk=1\r\n";
  WriteFile(file_, text);
  // The file gets a fixed old time stamp, so any write would show up as a changed modification
  // time.
  struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file_.c_str(), old, 0), 0);
  std::filesystem::create_directory(dir_.Join("DIR.INI"));
  struct Case {
    std::string path;
    bool writable;
  };
  const Case cases[] = {
      {file_, true},
      {dir_.Join("NEW.INI"), true},  // a missing file is made by the first write
      {dir_.Join("DIR.INI"), false},
      {dir_.Join("missing/X.INI"), false},
      {dir_.Join("TEST.INI/X.INI"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(profile::CanWrite(c.path), c.writable) << c.path;
  EXPECT_EQ(ReadFile(file_), text);
  struct stat info {};
  ASSERT_EQ(stat(file_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
  std::vector<std::string> names = DirectoryNames(dir_.path());
  std::sort(names.begin(), names.end());
  // No probe file is left next to the real ones.
  EXPECT_EQ(names, (std::vector<std::string>{"DIR.INI", "TEST.INI"}));

  // A full or read-only disk: no write could be done, and the answer says so.
  for (bool full : {true, false}) {
    std::string mountPoint = dir_.Join(full ? "full" : "readonly");
    std::filesystem::create_directory(mountPoint);
    ScratchMount disk(mountPoint, "size=64k");
    // GTEST_SKIP ends the test here, so the checks after it are skipped together with the disk
    // cases.
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    WriteFile(mountPoint + "/CFG.INI", text);
    if (full) {
      FillDisk(mountPoint + "/FILLER");
    } else {
      ASSERT_TRUE(disk.MakeReadOnly());
    }
    EXPECT_FALSE(profile::CanWrite(mountPoint + "/CFG.INI")) << mountPoint;
    EXPECT_EQ(ReadFile(mountPoint + "/CFG.INI"), text);
  }
}

}  // namespace

namespace {

// The program's names are single-byte text; the file system's are UTF-8. A configuration file in
// a folder with an umlaut is read and written where the folder really is.
TEST_F(ProfileTest, NamesBeyondAsciiReachTheRealFile) {
  const std::string osDir = dir_.Join("J\xC3\xBCrgen");   // "Jürgen" in UTF-8
  const std::string programDir = dir_.Join("J\xFCrgen");  // and in the program's text
  // Only the UTF-8 folder exists, so every profile call below must convert the single-byte name to
  // find it.
  std::filesystem::create_directory(osDir);
  const std::string file = programDir +
                           "/Gr\xFC\xDF"
                           "e.ini";
  ASSERT_TRUE(profile::WriteString(file, "s", "k", "v"));
  EXPECT_EQ(ReadFile(osDir + "/Gr\xC3\xBC\xC3\x9F"
                             "e.ini"),
            "[s]\r\nk=v\r\n");
  EXPECT_EQ(profile::GetString(file, "s", "k", "", 16), "v");
  EXPECT_TRUE(profile::CanWrite(file));
  profile::Edit edit;
  ASSERT_TRUE(edit.Begin(file));
  ASSERT_TRUE(edit.Write("s", "j", "w"));
  ASSERT_TRUE(edit.Commit());
  // The names come in file order, showing that the Edit appended "j" to the file created by the
  // earlier write.
  EXPECT_EQ(profile::KeyNames(file, "s", 64), (std::vector<std::string>{"k", "j"}));
}

}  // namespace
