#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace {

using platform::files::MatchesWildcard;

TEST(MatchesWildcard, Cases) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.*", "README", true},
      {"*.*", "a.b.c", true},
      {"*.*", ".", true},
      {"*.INI", "vidprobe.ini", true},
      {"*.INI", "vidprobe.inix", false},
      {"DDRAW.DLL", "ddraw.dll", true},
      {"?.DAT", "A.DAT", true},
      {"?.DAT", "AB.DAT", false},
      {"A*B*C", "AxxBxxC", true},
      {"A*B*C", "AxxBxx", false},
      {"*", "", true},
      {"PIC*.*", "PIC", true},
      {"PIC*.*", "PICTURE.RAW", true},
      {"PIC*.*", "XPIC", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST(FindEntries, ListsMatchesWithTheirAttributes) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.Join("One.DAT"), "12345");
  testsupport::WriteFile(dir.Join("two.dat"), "");
  testsupport::WriteFile(dir.Join("three.txt"), "");
  std::filesystem::create_directory(dir.Join("sub.dat"));

  auto entries = platform::files::FindEntries(dir.path() + "\\*.DAT");
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name + (e.directory ? "/" : ""));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"One.DAT", "sub.dat/", "two.dat"}));
  for (const auto& e : entries) {
    if (e.name == "One.DAT") {
      EXPECT_EQ(e.size, 5u);
    }
  }

  auto all = platform::files::FindEntries(dir.path() + "/*.*");
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](auto& e) { return e.name == ".."; }));
  EXPECT_TRUE(platform::files::FindEntries(dir.path() + "/missing/*.*").empty());
}

TEST(File, WritesReadsAndRefusesDirectories) {
  testsupport::TempDir dir;
  platform::files::File out;
  ASSERT_TRUE(out.Open(dir.Join("a.txt"), platform::files::File::Mode::CreateWrite));
  ASSERT_TRUE(out.Write("hello", 5));
  ASSERT_TRUE(out.Close());
  std::string text;
  ASSERT_TRUE(platform::files::ReadWholeFile(dir.Join("a.txt"), &text));
  EXPECT_EQ(text, "hello");

  platform::files::File in;
  EXPECT_FALSE(in.Open(dir.path(), platform::files::File::Mode::Read));
  EXPECT_FALSE(in.Open(dir.Join("missing"), platform::files::File::Mode::Read));
  EXPECT_FALSE(out.Open(dir.Join("missing/a.txt"), platform::files::File::Mode::CreateWrite));
}

}  // namespace
