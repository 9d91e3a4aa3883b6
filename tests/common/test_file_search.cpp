/*
 * Tests FindFiles, which matches names in a directory against a wildcard pattern without regard to
 * case, calls a callback for each match and returns how many matches it saw, letting the
 * callback's return value decide whether the search goes on. It also tests
 * FindFilesInStandardDirs, which searches the Windows and system directories of a temporary
 * machine root as picked by place flags, and FileExists and FindExistingFile, which look up bare
 * names in those directories. Collect sorts what it gathers, so results do not depend on directory
 * order.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "common/file_search.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

// The callback returns 1 so every match is collected.
std::vector<std::string> Collect(std::string_view dir, std::string_view pattern, bool recurse,
                                 bool directories, int* count) {
  std::vector<std::string> found;
  *count = common::FindFiles(dir, pattern, recurse, directories, [&](const std::string& path) {
    found.push_back(path);
    return 1;
  });
  std::sort(found.begin(), found.end());
  return found;
}

class FindFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_.Join("a.dat"), "");
    WriteFile(dir_.Join("B.DAT"), "");
    WriteFile(dir_.Join("c.txt"), "");
    WriteFile(dir_.Join("sub/d.dat"), "");
    WriteFile(dir_.Join("sub/deeper/e.dat"), "");
  }
  TempDir dir_;
};

TEST_F(FindFilesTest, FilesOfOneDirectoryOrOfTheTree) {
  int count = 0;
  auto flat = Collect(dir_.path(), "*.DAT", false, false, &count);
  EXPECT_EQ(count, 2);
  // Byte-order sorting puts the upper-case B.DAT before a.dat; c.txt and the files in sub are not
  // matched without recursion.
  EXPECT_EQ(flat, (std::vector<std::string>{dir_.Join("B.DAT"), dir_.Join("a.dat")}));

  auto tree = Collect(dir_.path(), "*.dat", true, false, &count);
  // The four are a.dat, B.DAT, sub/d.dat and sub/deeper/e.dat.
  EXPECT_EQ(count, 4);
  EXPECT_EQ(tree,
            (std::vector<std::string>{dir_.Join("B.DAT"), dir_.Join("a.dat"),
                                      dir_.Join("sub/d.dat"), dir_.Join("sub/deeper/e.dat")}));
}

TEST_F(FindFilesTest, DirectoriesIncludingDotEntries) {
  int count = 0;
  // With directories requested only directories are returned; "*.*" also matches a name with no
  // dot, such as sub, plus the dot entries.
  auto dirs = Collect(dir_.path(), "*.*", false, true, &count);
  EXPECT_EQ(dirs, (std::vector<std::string>{dir_.Join("."), dir_.Join(".."), dir_.Join("sub")}));
  EXPECT_EQ(count, 3);
}

TEST_F(FindFilesTest, AStopEndsTheSearchItIsIn) {
  int calls = 0;
  // Returning 0 from the callback asks the search to stop.
  auto stopAtFirst = [&](const std::string&) {
    ++calls;
    return 0;
  };
  // At the top the first match ends everything, sub-directories included.
  EXPECT_EQ(common::FindFiles(dir_.path(), "*.dat", true, false, stopAtFirst), 1);
  EXPECT_EQ(calls, 1);

  // A stop inside a sub-directory ends that sub-directory's search (its own sub-directories
  // included) and the walk goes on with the next one.
  WriteFile(dir_.Join("sub2/f.dat"), "");
  std::vector<std::string> seen;
  int count = common::FindFiles(dir_.path(), "*.dat", true, false, [&](const std::string& path) {
    seen.push_back(path);
    // Matches under sub return 0, so sub/deeper/e.dat is never reached, while top-level files and
    // sub2/f.dat are still found.
    return path.find("/sub/") == std::string::npos ? 1 : 0;
  });
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{dir_.Join("B.DAT"), dir_.Join("a.dat"),
                                            dir_.Join("sub/d.dat"), dir_.Join("sub2/f.dat")}));
  // The count includes the match whose callback returned 0.
  EXPECT_EQ(count, 4);
}

TEST_F(FindFilesTest, MissingDirectoryAndSymbolicLinkLoops) {
  int count = 0;
  // A directory that does not exist gives no matches and a count of 0.
  EXPECT_TRUE(Collect(dir_.Join("missing"), "*.*", true, false, &count).empty());
  EXPECT_EQ(count, 0);

  // One link points back at the root and one at its own parent, which makes two cycles.
  std::filesystem::create_directory_symlink(dir_.path(), dir_.Join("sub/back"));
  std::filesystem::create_directory_symlink("..", dir_.Join("sub/deeper/up"));
  auto tree = Collect(dir_.path(), "*.dat", true, false, &count);
  EXPECT_EQ(count, 4);  // the loops are not followed, and every file is found once
}

TEST(FindFilesInStandardDirs, SearchesTheSelectedPlaces) {
  testsupport::TempMachineRoot root;
  WriteFile(root.windows() + "/W.DRV", "");
  WriteFile(root.system() + "/S.DRV", "");
  WriteFile(root.system() + "/T.DRV", "");
  std::vector<std::string> found;
  auto collect = [&](const std::string& path) {
    found.push_back(path);
    return 1;
  };
  EXPECT_EQ(common::FindFilesInStandardDirs("*.DRV", common::kPlaceWindowsDir, false, collect), 1);
  EXPECT_EQ(common::FindFilesInStandardDirs("*.DRV", common::kPlaceSystemDir, false, collect), 2);
  found.clear();
  // The Windows directory comes before the system directory; recursion from the Windows
  // directory reaches the system directory too.
  EXPECT_EQ(common::FindFilesInStandardDirs("W.DRV", 14, false, collect), 1);
  // Recursing from the Windows directory finds W.DRV, S.DRV and T.DRV.
  EXPECT_EQ(common::FindFilesInStandardDirs("*.DRV", common::kPlaceWindowsDir, true, collect), 3);
}

TEST(FileExists, BareNamesAreFoundInTheStandardDirectories) {
  testsupport::TempMachineRoot root;
  WriteFile(root.system() + "/VOVOZOZU.DRV", "driver");
  // A lower-case bare name finds the upper-case file in the system directory.
  EXPECT_EQ(common::FileExists("vovozozu.drv", nullptr), 1);
  platform::files::DirEntry entry;
  ASSERT_EQ(common::FileExists("VOVOZOZU.DRV", &entry), 1);
  EXPECT_EQ(entry.name, "VOVOZOZU.DRV");
  // Six is the length of the text "driver" written above.
  EXPECT_EQ(entry.size, 6u);
  EXPECT_EQ(common::FindExistingFile("VovoZozu.Drv"), root.system() + "/VOVOZOZU.DRV");
  // A full path with backslashes and a lower-case name is also accepted.
  EXPECT_EQ(common::FileExists(root.path() + "\\WINDOWS\\SYSTEM\\vovozozu.drv", nullptr), 1);
  EXPECT_EQ(common::FileExists("NOSUCH.DRV", nullptr), 0);
  EXPECT_EQ(common::FileExists("", nullptr), 0);
  EXPECT_EQ(common::FileExists(root.system(), nullptr), 0);  // a directory is no file
}

}  // namespace
