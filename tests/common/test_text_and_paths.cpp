/*
 * Checks the text helpers, the path helpers for both "/" and "\\" paths, and the profile field
 * splitter against tables of inputs and results. The rows cover empty input, out-of-range
 * positions and counts, and separator variants. Each expectation streams its input, so a failing
 * row names itself. The date test changes the resource language for each row and clears the
 * override at the end.
 */
#include <gtest/gtest.h>

#include "common/path_ops.h"
#include "common/profile_fields.h"
#include "common/text_ops.h"
#include "platform/strings.h"

namespace {

TEST(TextOps, DeleteChars) {
  struct Case {
    const char* text;
    size_t position;
    int n;
    const char* result;
  };
  // Position and count are clipped: a count running past the end removes only up to the end
  // (position 4 with count 5 leaves "abcd"), while a zero or negative count, or a position at or
  // past the length, leaves the text unchanged.
  const Case cases[] = {
      {"abcdef", 1, 2, "adef"},    {"abcdef", 4, 5, "abcd"}, {"abcdef", 0, 0, "abcdef"},
      {"abcdef", 2, -1, "abcdef"}, {"abc", 3, 1, "abc"},     {"abc", 9, 1, "abc"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    common::DeleteChars(text, c.position, c.n);
    EXPECT_EQ(text, c.result) << c.text << " " << c.position << " " << c.n;
  }
}

TEST(TextOps, RemoveReplaceInsert) {
  std::string text = "1  2";
  EXPECT_EQ(common::RemoveChar(text, ' '), "12");
  text = "a b c";
  EXPECT_EQ(common::RemoveChar(text, ' '), "abc");
  text = "   ";
  EXPECT_EQ(common::RemoveChar(text, ' '), "");

  text = "a,b,c,d";
  // The count limits how many occurrences are replaced: with 2, the first two commas of "a,b,c,d"
  // change and the third stays; with 0 nothing changes.
  common::ReplaceChar(text, 2, ',', ';');
  EXPECT_EQ(text, "a;b;c,d");
  common::ReplaceChar(text, 0, ',', ';');
  EXPECT_EQ(text, "a;b;c,d");

  text = "name";
  // The text goes in front of the string, and an empty insert changes nothing.
  common::InsertText(text, "C:\\");
  EXPECT_EQ(text, "C:\\name");
  common::InsertText(text, "");
  EXPECT_EQ(text, "C:\\name");
}

TEST(TextOps, FormatDateForDisplay) {
  using platform::resources::Language;
  struct Case {
    Language language;
    const char* date;
    size_t bufferSize;
    const char* result;
  };
  // English puts the month first and German the day first, both joined with dots. A buffer size of
  // 6 keeps five characters, so "03.25.1997" is cut to "03.25".
  const Case cases[] = {
      {Language::English, "1997-03-25 10:11:12", 20, "03.25.1997"},
      {Language::German, "1997-03-25", 20, "25.03.1997"},
      {Language::English, "1997/03/25", 20, "03.25.1997"},  // separators are not looked at
      {Language::English, "1997-03-25", 6, "03.25"},        // the format is cut to the buffer
      {Language::English, "1997-03", 20, "1997-03"},        // not a whole date: left as it was
  };
  for (const Case& c : cases) {
    platform::resources::OverrideLanguage(c.language);
    std::string buffer = c.date;
    common::FormatDateForDisplay(167, buffer, c.bufferSize);
    EXPECT_EQ(buffer, c.result) << c.date;
  }
  std::string buffer = "1997-03-25";
  common::FormatDateForDisplay(1, buffer, 20);  // an id without text
  EXPECT_EQ(buffer, "1997-03-25");
  // Clearing the override gives later tests the default language again.
  platform::resources::OverrideLanguage(std::nullopt);
}

TEST(PathOps, JoinPath) {
  // A "/" is added only when the directory does not already end in a separator, and a backslash
  // counts as one; an empty directory yields the name alone.
  EXPECT_EQ(common::JoinPath("/pic", "a.dat"), "/pic/a.dat");
  EXPECT_EQ(common::JoinPath("/pic/", "a.dat"), "/pic/a.dat");
  EXPECT_EQ(common::JoinPath("C:\\PIC\\", "a.dat"), "C:\\PIC\\a.dat");
  EXPECT_EQ(common::JoinPath("", "a.dat"), "a.dat");
}

TEST(PathOps, FileNamePart) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"C:\\A\\B.EXE", "B.EXE"},
      {"/usr/lib/vidprobe/vidprobe.INI", "vidprobe.INI"},
      {"C:B.EXE", "B.EXE"},
      {"B.EXE", "B.EXE"},
      {"C:\\A\\..", ""},
      {"C:\\A\\.", ""},
      {"C:\\A\\B.EXE;C:\\X\\Y", "B.EXE;C:\\X\\Y"},  // separators after the ";" do not count
      {"C:\\A\\..;x", ";x"},
  };
  // FileNamePart returns an offset, so the name is the substring from there. A drive colon counts
  // as a separator ("C:B.EXE"), and a trailing "." or ".." component gives an empty name.
  for (const Case& c : cases)
    EXPECT_EQ(std::string(c.path).substr(common::FileNamePart(c.path)), c.name) << c.path;
}

TEST(PathOps, StripFileName) {
  struct Case {
    const char* path;
    const char* result;
  };
  // The last separator goes with the name, and so does a drive colon ("C:B" leaves "C"); a root
  // separator is not kept, so "\\B.EXE" and "/c" both become empty.
  const Case cases[] = {
      {"C:\\A\\B.EXE", "C:\\A"}, {"B.EXE", ""}, {"C:B", "C"}, {"\\B.EXE", ""}, {"", ""},
      {"/a/b/c", "/a/b"},        {"/c", ""},
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    common::StripFileName(path);
    EXPECT_EQ(path, c.result) << c.path;
  }
}

TEST(PathOps, ReplaceExtension) {
  struct Case {
    const char* path;
    const char* extension;
    int result;
    const char* after;
  };
  // The result is 1 when an extension was set and 0 when there is no file name to take one; a 0
  // leaves the path as it was. Only a dot in the last component counts, a leading "." or "*." on
  // the extension is dropped, and only the last extension is replaced.
  const Case cases[] = {
      {"C:\\A\\PROG.EXE", "INI", 1, "C:\\A\\PROG.INI"},
      {"C:\\A.B\\PROG", "INI", 1, "C:\\A.B\\PROG.INI"},
      {"FILE.", "INI", 1, "FILE.INI"},
      {"C:\\A\\", "INI", 0, "C:\\A\\"},
      {"C:\\A\\..", "INI", 0, "C:\\A\\.."},
      {"..", "INI", 0, ".."},
      {".", "INI", 0, "."},
      {"", "INI", 0, ""},
      {"C:\\APP\\PROBE", "INI", 1, "C:\\APP\\PROBE.INI"},
      {"/opt/vidprobe/vidprobe", ".INI", 1, "/opt/vidprobe/vidprobe.INI"},
      {"A.TXT", "*.INI", 1, "A.INI"},
      {"A.INI", "*.TXT", 1, "A.TXT"},
      {"A.B.C", "INI", 1, "A.B.INI"},
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    EXPECT_EQ(common::ReplaceExtension(path, c.extension), c.result) << c.path;
    EXPECT_EQ(path, c.after) << c.path;
  }
}

TEST(PathOps, PrefixDirectoryAndDotEntries) {
  struct Case {
    const char* name;
    const char* directory;
    const char* result;
  };
  // The name loses its drive and one leading separator, then is joined with "/" unless the
  // directory already ends in a separator; an empty name leaves the directory alone.
  const Case cases[] = {
      // The separator the program writes is "/"; the file layer reads "\\" as "/" too.
      {"C:\\PIC\\A.DAT", "D:\\TEST", "D:\\TEST/PIC\\A.DAT"},
      {"C:\\PIC\\A.DAT", "", "PIC\\A.DAT"},
      {"A.DAT", "/pictures/", "/pictures/A.DAT"},
      {"", "/pictures", "/pictures"},
      {"\\\\A.DAT", "/p", "/p/\\A.DAT"},  // only one leading separator goes
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    common::PrefixDirectory(name, c.directory);
    EXPECT_EQ(name, c.result) << c.name;
  }
  // Only a last component that is exactly "." or ".." counts.
  EXPECT_EQ(common::IsDotEntry("C:\\A\\.."), 1);
  EXPECT_EQ(common::IsDotEntry("."), 1);
  EXPECT_EQ(common::IsDotEntry("/a/."), 1);
  EXPECT_EQ(common::IsDotEntry("C:\\A\\..X"), 0);
  EXPECT_EQ(common::IsDotEntry(".profile"), 0);
}

TEST(ProfileFields, GetField) {
  // Fields are numbered from 0. An index past the last field, a negative index or a null string
  // gives an empty string, as does an empty field before a leading separator or between two
  // adjacent ones.
  EXPECT_EQ(common::GetField("640x480", 'x', 0), "640");
  EXPECT_EQ(common::GetField("640x480", 'x', 1), "480");
  EXPECT_EQ(common::GetField("640x480", 'x', 2), "");
  EXPECT_EQ(common::GetField("x480", 'x', 0), "");
  EXPECT_EQ(common::GetField("a,,c", ',', 1), "");
  EXPECT_EQ(common::GetField("a,,c", ',', 2), "c");
  EXPECT_EQ(common::GetField(nullptr, ',', 0), "");
  EXPECT_EQ(common::GetField("abc", ',', -1), "");
}

}  // namespace
