#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/config_file.h"
#include "common/profile_fields.h"
#include "common/settings.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "support/crash_trial.h"
#include "support/scratch_mount.h"
#include "support/temp_dir.h"

namespace {

using platform::StringList;
using testsupport::ReadFile;
using testsupport::WriteFile;

class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    common::InitSettingsKey("TAVO", "Vidprobe", "2");
    ASSERT_EQ(platform::registry::CreateDatabase(), platform::registry::kErrorSuccess);
    path_ = root_.Join("VIDPROBE.INI");
    common::SetConfigFilePath(path_);
  }
  void Write(std::string_view text) { WriteFile(path_, text); }
  std::string Get(const char* section, const char* key) {
    return platform::profile::GetString(path_, section, key, "<absent>", 256);
  }
  static std::vector<std::string> Items(const StringList& list) { return list.Items(); }

  testsupport::TempMachineRoot machine_;
  testsupport::TempDir root_;
  std::string path_;
};

TEST_F(ConfigFileTest, TestModesAreListedByAreaAndSavedRenumbered) {
  Write(
      "[TESTMODES]\r\nNUMBERS=5\r\nMODE_1=800 x 600\r\nMODE_2=640 x 480\r\nMODE_4=1024x768\r\n"
      "MODE_5= 480 x 640 \r\n");
  StringList list;
  list.Add("stale");
  common::LoadTestModeList("TESTMODES", list);
  // Equal areas keep their file order; the missing MODE_3 is skipped.
  EXPECT_EQ(Items(list),
            (std::vector<std::string>{"640 x 480", "480 x 640", "800 x 600", "1024 x 768"}));

  ASSERT_TRUE(common::SaveTestModeList("TESTMODES", list));
  EXPECT_EQ(Get("TESTMODES", "NUMBERS"), "4");
  EXPECT_EQ(Get("TESTMODES", "MODE_1"), "640 x 480");
  EXPECT_EQ(Get("TESTMODES", "MODE_4"), "1024 x 768");
  EXPECT_EQ(Get("TESTMODES", "MODE_5"), "<absent>");
}

TEST_F(ConfigFileTest, InvalidTestModesAreSkipped) {
  Write(
      "[NOTESTMODES]\r\nNUMBERS=8\r\nMODE_1=640X480\r\nMODE_2=0 x 480\r\nMODE_3=640 x\r\n"
      "MODE_4=-640 x 480\r\nMODE_5=abc\r\nMODE_6=3 2 0 x 2 0 0\r\nMODE_7=99999999999 x "
      "99999999999\r\n"
      "MODE_8=640 x 480\r\n");
  StringList list;
  common::LoadTestModeList("NOTESTMODES", list);
  // Blanks inside the numbers are removed before reading; a text longer than a list item holds
  // is no real resolution and is left out.
  EXPECT_EQ(Items(list), (std::vector<std::string>{"320 x 200", "640 x 480"}));
  // An upper-case X does not separate: the width is the first number, the height 0.
  EXPECT_EQ(common::ReadTestMode("NOTESTMODES", 1), (common::TestMode{640, 0}));
  EXPECT_EQ(common::ReadTestModeCount("NOTESTMODES"), 8);
  EXPECT_EQ(common::ReadTestModeCount("TESTMODES"), 0);
}

TEST_F(ConfigFileTest, DuplicateModesAndNonPositiveCounts) {
  Write("[TESTMODES]\r\nNUMBERS=-2\r\nMODE_1=640 x 480\r\n");
  StringList list;
  common::LoadTestModeList("TESTMODES", list);
  EXPECT_EQ(list.Count(), 0);
  Write("[TESTMODES]\r\nNUMBERS=2\r\nMODE_1=640 x 480\r\nMODE_2=640 x 480\r\n");
  common::LoadTestModeList("TESTMODES", list);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"640 x 480", "640 x 480"}));
}

TEST_F(ConfigFileTest, AreaOfATestModeText) {
  EXPECT_EQ(common::TestModeArea("640 x 480"), 307200);
  EXPECT_EQ(common::TestModeArea("640x480"), 307200);
  EXPECT_EQ(common::TestModeArea("640X480"), 0);
  EXPECT_EQ(common::TestModeArea("99999 x 99999"), int64_t{99999} * 99999);
  EXPECT_EQ(common::TestModeArea(""), 0);
  StringList list;
  for (const char* text : {"800 x 600", "352 x 288", "1280 x 1024", "720 x 576"})
    common::InsertTestModeByArea(list, text);
  EXPECT_EQ(Items(list),
            (std::vector<std::string>{"352 x 288", "720 x 576", "800 x 600", "1280 x 1024"}));
}

constexpr char kCatalogue[] =
    "[TESTFILENAMES]\r\nOVL_YUY2=YUY2.DAT\r\nOFF_5R6G5B=RGB565.DAT\r\nPRI_PAL8=PAL8.DAT\r\n"
    "OFF_UYVY=\r\n"
    "[TESTFILEDESCRIPTIONS]\r\nOVL_YUY2=Overlay YUY2\r\nOFF_5R6G5B=Off-screen RGB 5-6-5\r\n"
    "PRI_PAL8=overlay yuy2\r\nOFF_UYVY=Off-screen UYVY\r\n"
    "[TESTFILES]\r\nPRI_PAL8=PAL8.DAT\r\nOFF_5R6G5B=RGB565.DAT\r\nOFF_NODESC=X.DAT\r\n"
    "[NOTESTFILES]\r\nOFF_UYVY=UYVY.DAT\r\n";

TEST_F(ConfigFileTest, SurfaceListsShowDescriptionsAlphabetically) {
  Write(kCatalogue);
  StringList list(true);
  common::LoadTestSurfaceList("TESTFILES", list);
  // A key without a description is not shown; the list is not emptied first.
  EXPECT_EQ(Items(list), (std::vector<std::string>{"Off-screen RGB 5-6-5", "overlay yuy2"}));
  common::LoadTestSurfaceList("NOTESTFILES", list);
  EXPECT_EQ(list.Count(), 3);
}

TEST_F(ConfigFileTest, SavingSurfaceListsMapsDescriptionsToKeys) {
  Write(kCatalogue);
  // A description shared by two keys goes to the first of them; an unknown description and a
  // surface without a data file name are not written.
  EXPECT_EQ(common::FindSurfaceKeyByDescription("OVERLAY YUY2"), "OVL_YUY2");
  EXPECT_EQ(common::FindSurfaceKeyByDescription("nothing"), "");
  StringList list(true);
  for (const char* text : {"overlay yuy2", "Off-screen UYVY", "Unknown", "Off-screen RGB 5-6-5"})
    list.Add(text);
  ASSERT_TRUE(common::SaveTestSurfaceList("TESTFILES", list));
  EXPECT_EQ(common::SectionKeys("TESTFILES"), (std::vector<std::string>{"OFF_5R6G5B", "OVL_YUY2"}));
  EXPECT_EQ(Get("TESTFILES", "OVL_YUY2"), "YUY2.DAT");
  EXPECT_EQ(Get("TESTFILES", "PRI_PAL8"), "<absent>");
  EXPECT_EQ(Get("TESTFILES", "OFF_NODESC"), "<absent>");
}

TEST_F(ConfigFileTest, KeyBlocksLimitWhatIsSeen) {
  // 255 characters hold 25 keys of nine characters and their zeros (250), plus the final zero.
  std::string text = "[DDRAWFILES]\r\n";
  for (int i = 0; i < 30; ++i) text += "FILE" + std::to_string(10000 + i) + "=x\r\n";
  Write(text);
  auto keys = common::SectionKeys("DDRAWFILES");
  ASSERT_EQ(keys.size(), 25u);
  EXPECT_EQ(keys.back(), "FILE10024");
  EXPECT_EQ(common::KeyBlockSize("testfiles"), 1024u);
  EXPECT_EQ(common::KeyBlockSize("TESTFILENAMES"), 500u);
}

TEST_F(ConfigFileTest, SingleValuesAndTheirDefaults) {
  Write(
      "[MPEGDRIVER]\r\nMPEGDRIVER=\r\n[MPEGFORMATS]\r\nOVL_YUY2=3\r\nOFF_RGB=0\r\n"
      "[VIDPROBE]\r\nMPEGPLAYER=mpv --fs\r\n[DDRAWFILES]\r\nDDRAW.DLL=" +
      std::string(200, 'r') + "\r\n");
  EXPECT_EQ(common::ReadMpegDriverName(), "VOVOZOZU.DRV");
  EXPECT_EQ(common::ReadMpegFormatWeight("ovl_yuy2"), 3);
  EXPECT_EQ(common::ReadMpegFormatWeight("PRI_PAL8"), 0);
  EXPECT_EQ(common::ReadMpegPlayer(), "mpv --fs");
  EXPECT_EQ(common::ReadRuleValue("DDRAWFILES", "DDRAW.DLL"), std::string(149, 'r'));
  Write("[MPEGDRIVER]\r\nMPEGDRIVER=OTHER.DRV\r\n");
  EXPECT_EQ(common::ReadMpegDriverName(), "OTHER.DRV");
  EXPECT_EQ(common::ReadMpegPlayer(), "");
}

TEST_F(ConfigFileTest, SettingsValuesAndTheirDefaults) {
  EXPECT_EQ(common::ReadNumberOfTestDraws(), 100);
  EXPECT_EQ(common::ReadErrorLevel(), 2);
  EXPECT_EQ(common::ReadInOutputWindow(), 0);
  EXPECT_EQ(common::ReadTestFilePath(), "");
  common::SetSettingInt("BENCHMARK", "NMBTESTDRAWS", 0);
  EXPECT_EQ(common::ReadNumberOfTestDraws(), 1);
  common::SetSettingInt("BENCHMARK", "NMBTESTDRAWS", 250);
  EXPECT_EQ(common::ReadNumberOfTestDraws(), 250);
  common::SetSettingString("BENCHMARK", "NMBTESTDRAWS", "250");
  EXPECT_EQ(common::ReadNumberOfTestDraws(), 100);

  common::SetSettingString("OPTIONS", "TESTFILEPATH", "/data/pictures");
  EXPECT_EQ(common::TestPicturePath("C:\\YUY2.DAT"), "/data/pictures/YUY2.DAT");
  EXPECT_EQ(common::TestPicturePath("sub\\A.DAT"), "/data/pictures/sub\\A.DAT");
}

TEST_F(ConfigFileTest, WindowPositionsNeedExactlySixteenBytes) {
  common::WindowRect rect;
  EXPECT_FALSE(common::ReadWindowPosition("OPTIONS", &rect));
  ASSERT_TRUE(common::SaveWindowPosition("OPTIONS", {-20, 10, 300, 200}));
  ASSERT_TRUE(common::ReadWindowPosition("OPTIONS", &rect));
  EXPECT_EQ(rect.left, -20);
  EXPECT_EQ(rect.top, 10);
  EXPECT_EQ(rect.right, 300);
  EXPECT_EQ(rect.bottom, 200);
  const uint8_t shortBlock[8] = {};
  common::SetSettingBinary("OPTIONS", "WINDOW", shortBlock, sizeof(shortBlock));
  EXPECT_FALSE(common::ReadWindowPosition("OPTIONS", &rect));
  common::SetSettingInt("OPTIONS", "WINDOW", 5);
  EXPECT_FALSE(common::ReadWindowPosition("OPTIONS", &rect));
}

}  // namespace

namespace {

TEST_F(ConfigFileTest, ReadProfileIntFieldCutsAndReads) {
  Write("[s]\r\nmode=640 x 480\r\nlist= 1 2 ,-3,abc,,\r\nlong=" + std::string(300, '7') + "\r\n");
  struct Case {
    const char* key;
    int index;
    char separator;
    int32_t expected;
  };
  const Case cases[] = {
      {"mode", 0, 'x', 640},  {"mode", 1, 'x', 480},        {"mode", 2, 'x', -1},  // missing field
      {"list", 0, ',', 12},                                                        // blanks removed
      {"list", 1, ',', -3},   {"list", 2, ',', 0},          {"list", 3, ',', -1},  // empty field
      {"absent", 0, ',', -1}, {"long", 0, ',', 2147483647},  // 255 characters of digits, clamped
  };
  for (const Case& c : cases) {
    EXPECT_EQ(common::ReadProfileIntField("s", c.key, c.index, -1, c.separator, path_), c.expected)
        << c.key << " " << c.index;
  }
  EXPECT_EQ(common::ReadProfileIntField("s", "mode", 0, -1, 'x', root_.Join("missing.ini")), -1);
  ASSERT_TRUE(common::WriteProfileInt("s", "n", -42, path_));
  EXPECT_EQ(Get("s", "n"), "-42");
}

TEST_F(ConfigFileTest, SurfaceTextsAreHeldInSeventyNineCharacters) {
  const std::string description(100, 'd');
  Write("[TESTFILENAMES]\r\nOVL_YUY2=" + std::string(90, 'f') + "\r\n[TESTFILEDESCRIPTIONS]\r\n" +
        "OVL_YUY2=" + description + "\r\n[TESTFILES]\r\nOVL_YUY2=x\r\n");
  StringList list(true);
  common::LoadTestSurfaceList("TESTFILES", list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.At(0), description.substr(0, 79));
  // The cut description still finds its key, and the data file name is cut the same way.
  EXPECT_EQ(common::FindSurfaceKeyByDescription(list.At(0)), "OVL_YUY2");
  EXPECT_EQ(common::ReadTestFileName("TESTFILENAMES", "OVL_YUY2"), std::string(79, 'f'));
  // Saving copies the data file name whole: a cut name would name another file.
  ASSERT_TRUE(common::SaveTestSurfaceList("NOTESTFILES", list));
  EXPECT_EQ(Get("NOTESTFILES", "OVL_YUY2"), std::string(90, 'f'));
}

}  // namespace

namespace {

// A count read from the file bounds nothing by itself: only the mode entries the file holds are
// visited, so any "NUMBERS" costs one reading of the section.
TEST_F(ConfigFileTest, ModeCountsOfAnySizeReadOnlyTheEntriesPresent) {
  struct Case {
    const char* numbers;
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {"0", {}},
      {"-1", {}},
      {"-2147483648", {}},
      {"abc", {}},
      {"", {}},
      {"1", {"800 x 600"}},
      {"3", {"800 x 600", "1024 x 768"}},
      {"2147483647", {"640 x 480", "800 x 600", "1024 x 768", "1280 x 1024"}},
      {"99999999999", {"640 x 480", "800 x 600", "1024 x 768", "1280 x 1024"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.numbers);
    // MODE_2 is missing; "mode_3" counts (names ignore letter case); MODE_07 is no "MODE_%d"
    // key; of the two MODE_1 entries the first is read; MODE_2147483647 is the last there is.
    Write(std::string("[TESTMODES]\r\nNUMBERS=") + c.numbers +
          "\r\nMODE_1=800 x 600\r\nmode_3=1024 x 768\r\nMODE_07=320 x 240\r\nMODE_1=1 x 1\r\n"
          "MODE_100000=640 x 480\r\nMODE_2147483647=1280 x 1024\r\n");
    StringList list;
    common::LoadTestModeList("TESTMODES", list);
    EXPECT_EQ(Items(list), c.listed);
  }
  Write("[TESTMODES]\r\nNUMBERS=100000\r\nMODE_1=800 x 600\r\nmode_3=1024x768\r\n");
  std::vector<common::NumberedTestMode> modes =
      common::ReadTestModes(common::ReadConfigFile(), "TESTMODES");
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_EQ(modes[0].index, 1);
  EXPECT_EQ(modes[0].mode, (common::TestMode{800, 600}));
  EXPECT_EQ(modes[1].index, 3);
  EXPECT_EQ(modes[1].mode, (common::TestMode{1024, 768}));
  EXPECT_EQ(common::ReadTestMode("TESTMODES", 3), (common::TestMode{1024, 768}));
}

const char kSelectionFixture[] =
    "; delivered\r\n"
    "[TESTMODES]\r\nNUMBERS=2\r\nMODE_1=640 x 480\r\nMODE_2=800 x 600\r\n\r\n"
    "[NOTESTMODES]\r\nNUMBERS=1\r\nMODE_1=1024 x 768\r\n\r\n"
    "[TESTFILENAMES]\r\nOVL_YUY2=YUY2.DAT\r\nOFF_5R6G5B=RGB565.DAT\r\nPRI_PAL8=PAL8.DAT\r\n\r\n"
    "[TESTFILEDESCRIPTIONS]\r\nOVL_YUY2=Overlay YUY2\r\nOFF_5R6G5B=Off-screen RGB 5-6-5\r\n"
    "PRI_PAL8=Primary 8-bit palette\r\n\r\n"
    "[TESTFILES]\r\nOVL_YUY2=YUY2.DAT\r\n\r\n"
    "[NOTESTFILES]\r\nOFF_5R6G5B=RGB565.DAT\r\nPRI_PAL8=PAL8.DAT\r\n";

// The Options dialog's selection, swapped round.
struct SwappedSelection {
  StringList testModes, noTestModes, testFiles, noTestFiles;
  SwappedSelection() {
    testModes.Add("1024 x 768");
    noTestModes.Add("640 x 480");
    noTestModes.Add("800 x 600");
    testFiles.Add("Off-screen RGB 5-6-5");
    testFiles.Add("Primary 8-bit palette");
    noTestFiles.Add("Overlay YUY2");
  }
  common::TestSelection selection() const {
    return {&testModes, &noTestModes, &testFiles, &noTestFiles};
  }
};

std::vector<std::string> NamesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A save killed at any moment leaves the configuration file wholly as it was or wholly saved,
// never a mixture (which could make surfaces vanish from both lists); what the killed save left
// beside the file goes at the next write.
TEST_F(ConfigFileTest, AnOptionsSaveKilledAtAnyMomentIsWhollyOldOrWhollyNew) {
  const SwappedSelection swapped;
  Write(kSelectionFixture);
  ASSERT_TRUE(common::SaveTestSelection(swapped.selection()));
  const std::string saved = ReadFile(path_);
  ASSERT_NE(saved, kSelectionFixture);

  int kills = 0;
  for (int k = 1;; ++k) {
    SCOPED_TRACE("killed before file operation " + std::to_string(k));
    Write(kSelectionFixture);
    testsupport::TrialEnd end = testsupport::RunKilledBeforeFileOperation(
        k, [&] { return common::SaveTestSelection(swapped.selection()); });
    if (end == testsupport::TrialEnd::Untraceable) GTEST_SKIP() << "ptrace is not allowed here";
    const std::string now = ReadFile(path_);
    EXPECT_TRUE(now == kSelectionFixture || now == saved) << now;
    if (end == testsupport::TrialEnd::Completed) {
      EXPECT_EQ(now, saved);
      break;
    }
    ASSERT_EQ(end, testsupport::TrialEnd::Killed);
    ++kills;
    ASSERT_LT(k, 200) << "the save never got through";
    // The next save finds the file whole, takes over a lock the killed one held and removes its
    // temporary file.
    ASSERT_TRUE(common::SaveTestSelection(swapped.selection()));
    EXPECT_EQ(ReadFile(path_), saved);
    EXPECT_EQ(NamesIn(root_.path()), std::vector<std::string>{"VIDPROBE.INI"});
  }
  EXPECT_GT(kills, 3);
}

// On a full disk the save fails as a whole and leaves the file and its directory as they were;
// once there is room again it goes through.
TEST_F(ConfigFileTest, AnOptionsSaveOnAFullDiskChangesNothing) {
  const std::string mountPoint = root_.Join("disk");
  std::filesystem::create_directory(mountPoint);
  testsupport::ScratchMount disk(mountPoint, "size=64k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  path_ = mountPoint + "/VIDPROBE.INI";
  common::SetConfigFilePath(path_);
  Write(kSelectionFixture);
  testsupport::FillDisk(mountPoint + "/FILLER");
  const SwappedSelection swapped;
  EXPECT_FALSE(common::SaveTestSelection(swapped.selection()));
  EXPECT_EQ(ReadFile(path_), kSelectionFixture);
  EXPECT_EQ(NamesIn(mountPoint), (std::vector<std::string>{"FILLER", "VIDPROBE.INI"}));
  std::filesystem::remove(mountPoint + "/FILLER");
  EXPECT_TRUE(common::SaveTestSelection(swapped.selection()));
  StringList list;
  common::LoadTestModeList("TESTMODES", list);
  EXPECT_EQ(Items(list), std::vector<std::string>{"1024 x 768"});
}

}  // namespace

namespace {

// The MPEG test file is the one delivered beside the program until the user sets one; set empty,
// it stays empty.
TEST_F(ConfigFileTest, TheMpegFileIsTheDeliveredOneUntilSet) {
  EXPECT_EQ(common::ReadMpegFile(), platform::ProgramDirectory() + "/MPEG/TESTCARD.MPG");
  EXPECT_EQ(common::ReadMpegFile(), common::DeliveredMpegFile());
  for (const char* stored : {"", "/data/film.mpg"}) {
    common::SetSettingString("VIDPROBE", "MPEGFILE", stored);
    EXPECT_EQ(common::ReadMpegFile(), stored);
  }
}

struct OptionValues {
  int32_t draws;
  std::string path, mpegFile;
  common::WindowRect window;
};

OptionValues ReadOptionValues() {
  OptionValues v{
      common::ReadNumberOfTestDraws(), common::ReadTestFilePath(), common::ReadMpegFile(), {}};
  common::ReadWindowPosition("OPTIONS", &v.window);
  return v;
}

void StoreOptionValues(const OptionValues& v) {
  common::SettingsBatch batch;
  const auto position = common::WindowPositionBytes(v.window);
  batch.SetBinary("OPTIONS", "WINDOW", position.data(), position.size());
  batch.SetInt("BENCHMARK", "NMBTESTDRAWS", v.draws);
  batch.SetString("OPTIONS", "TESTFILEPATH", v.path);
  batch.SetString("VIDPROBE", "MPEGFILE", v.mpegFile);
  EXPECT_EQ(batch.Commit(), 1);
}

bool Same(const OptionValues& a, const OptionValues& b) {
  return a.draws == b.draws && a.path == b.path && a.mpegFile == b.mpegFile &&
         a.window.left == b.window.left && a.window.bottom == b.window.bottom;
}

// The registry values of one press of OK are one transaction: killed at any moment, the values
// are all the old ones or all the new ones.
TEST_F(ConfigFileTest, TheOptionsValuesAreStoredAllOrNone) {
  const OptionValues before{100, "/old/pictures", "/old/test.mpg", {10, 20, 300, 400}};
  const OptionValues after{25, "/new/pictures", "/new/test.mpg", {50, 60, 500, 600}};
  StoreOptionValues(before);
  platform::registry::CloseDatabase();  // the children open their own connection
  int kills = 0;
  for (int k = 1;; ++k) {
    SCOPED_TRACE("killed before file operation " + std::to_string(k));
    testsupport::TrialEnd end = testsupport::RunKilledBeforeFileOperation(k, [&] {
      StoreOptionValues(after);
      return true;
    });
    if (end == testsupport::TrialEnd::Untraceable) GTEST_SKIP() << "ptrace is not allowed here";
    platform::registry::CloseDatabase();
    const OptionValues now = ReadOptionValues();
    EXPECT_TRUE(Same(now, before) || Same(now, after)) << now.draws << " " << now.path;
    if (end == testsupport::TrialEnd::Completed) {
      EXPECT_TRUE(Same(now, after));
      break;
    }
    ASSERT_EQ(end, testsupport::TrialEnd::Killed);
    ++kills;
    ASSERT_LT(k, 300) << "the values were never stored";
    StoreOptionValues(before);
    platform::registry::CloseDatabase();
  }
  EXPECT_GT(kills, 0);

  // A value that cannot be stored stores none of the others.
  std::vector<platform::registry::ValueWrite> writes = {
      {common::SettingsKeyPath("OPTIONS"), "TESTFILEPATH", platform::registry::kRegSz, {'x'}},
      {common::SettingsKeyPath("BENCHMARK"), "NMBTESTDRAWS", platform::registry::kRegDword, {1, 2}},
  };
  EXPECT_EQ(platform::registry::SetValues(writes), platform::registry::kErrorInvalidParameter);
  EXPECT_TRUE(Same(ReadOptionValues(), after));
}

}  // namespace
