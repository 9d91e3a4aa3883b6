// The MPEG dialog under a scripted user (the headless backend) on the board maker's adapter with
// modelled timing, the delivered configuration and pictures, and the decoder VOVOZOZU.DRV: what
// it finds when it opens, the default surface, the playback test through the mpegvideo device or
// an external player, and what it leaves in the registry when it closes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "common/config_file.h"
#include "common/decoder_key.h"
#include "common/dialog_support.h"
#include "common/settings.h"
#include "engine/test_engine.h"
#include "mpeg/mpeg_dialog.h"
#include "mpeg/playback_test.h"
#include "platform/mci.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "platform/ui/headless.h"
#include "platform/ui/script.h"
#include "support/adapter_machine.h"
#include "support/scripted_run.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kOpened[] =
    "----------- TAVO DirectDraw  and MPEG Testing Utility -----------\n"
    "Screen resolution: 800 x 600, color depth: 16 bits.\n"
    "==============================================================\n\n"
    "TAVO DirectDraw found.\n\n";
// The types of the delivered configuration the modelled board maker's adapter creates and the
// decoder can use, in the configuration's order.
constexpr char kCombo[] =
    "Overlay, 16 bit, YUY2\nOverlay, 16 bit, UYVY\nOffscreen, 16 bit, YUY2\n"
    "Offscreen, 16 bit, UYVY\nOffscreen, 16 bit, RGB, RRRRRGGGGGGBBBBB\n"
    "Offscreen, 16 bit, RGB, XRRRRRGGGGGBBBBB\nOffscreen, 24 bit, RGB, RRRRRRRRGGGGGGGGBBBBBBBB\n"
    "Offscreen, 32 bit, RGB, XXXXXXXXRRRRRRRRGGGGGGGGBBBBBBBB\n";

int32_t Testmode() {
  platform::registry::KeyPtr key;
  platform::registry::Value value;
  if (platform::registry::OpenKey(common::kDecoderKeyPath, platform::registry::Access::Read,
                                  &key) != 0 ||
      platform::registry::QueryValue(key.get(), common::decoder::kTestmode, &value) != 0 ||
      value.data.size() != 4)
    return -1;
  return static_cast<int32_t>(value.data[0] | value.data[1] << 8);
}

// The dialog, noting what "Surface" and "Testmode" hold right after each press of the test
// button.
class RecordingMpegDialog : public mpeg::MpegDialog {
 public:
  using MpegDialog::MpegDialog;
  std::vector<std::string> surfacesTested;
  std::vector<int32_t> testmodes;  // "Testmode" at each press of the test button

 protected:
  void OnCommand(int id, int notification) override {
    MpegDialog::OnCommand(id, notification);
    if (id != mpeg::kTestButton) return;
    surfacesTested.push_back(common::DecoderKey().Surface());
    testmodes.push_back(Testmode());
  }
};

std::string Dump(int id, const std::string& body) {
  return "--- dump " + std::to_string(id) + "\n" + body + "---\n";
}

class MpegDialogTest : public ::testing::Test {
 protected:
  MpegDialogTest() {
    fs::copy_file(VIDPROBE_DECODER_MODULE, machine_.system() + "/VOVOZOZU.DRV");
    fs::copy_file(VIDPROBE_VXD_MODULE, machine_.system() + "/TM_VXD.VXD");
    machine_.WriteVariant("TAVOMOD.INI", "TAVO.INI", "Mode=real", "Mode=modelled");
    machine_.Select("TAVOMOD.INI");
    platform::resources::OverrideLanguage(platform::resources::Language::English);
    common::InitSettingsKey("TAVO", "Vidprobe", "2");
    EXPECT_EQ(platform::registry::CreateDatabase(), platform::registry::kErrorSuccess);
    config_ = machine_.root().windows() + "/VIDPROBE.INI";
    fs::copy_file(std::string(VIDPROBE_SOURCE_DIR) + "/data/VIDPROBE.INI", config_);
    common::SetConfigFilePath(config_);
    common::SetSettingString("OPTIONS", "TESTFILEPATH",
                             std::string(VIDPROBE_PROGRAM_DIR) + "/PICTURES");
    common::SetSettingString("VIDPROBE", "MPEGFILE", kOneFrame);
    common::RouteMciNotificationsToDialogs();
  }
  ~MpegDialogTest() override {
    platform::mci::SetNotifyHandler(nullptr);
    platform::registry::CloseDatabase();
    platform::resources::OverrideLanguage(std::nullopt);
    common::SetConfigFilePath(std::string());
  }

  // Runs the dialog under the script; what the run printed. A script error fails the test.
  std::string Run(const std::string& script, bool advice = false) {
    return testsupport::RunScripted(backend_, out_, err_, script, [&] {
      EXPECT_EQ(engine::InitTestEngine(0), 0);
      {
        RecordingMpegDialog dialog(advice);
        dialog.DoModal();
        surfacesTested_ = dialog.surfacesTested;
        testmodes_ = dialog.testmodes;
      }
      engine::ExitTestEngine();
      platform::mci::CloseAll();
    });
  }

  void SetConfig(const std::string& section, const std::string& key, const std::string& value) {
    platform::profile::WriteString(config_, section, key, value);
  }

  static std::string RegistryString(const std::string& name) {
    platform::registry::KeyPtr key;
    platform::registry::Value value;
    if (platform::registry::OpenKey(common::kDecoderKeyPath, platform::registry::Access::Read,
                                    &key) != 0 ||
        platform::registry::QueryValue(key.get(), name, &value) != 0)
      return "<none>";
    return std::string(value.data.begin(), value.data.end());
  }
  const std::string kOneFrame = std::string(VIDPROBE_MPEG_TEST_FILES) + "/ONEFRAME.MPG";
  testsupport::AdapterMachine machine_{VIDPROBE_ADAPTER_PROFILES, VIDPROBE_DDRAW_MODULE};
  std::string config_;
  std::vector<std::string> surfacesTested_;
  std::vector<int32_t> testmodes_;
  std::ostringstream out_, err_;
  ui::HeadlessBackend backend_{out_, err_};
};

const std::string kStates = "state 1007\nstate 1032\nstate 1033\nstate 1034\nstate 1035\n";

// Opening: the types the decoder can use, the test button ready; the default surface comes from
// "Surface" and goes back there when the dialog closes, with "Testmode" 1 only while it is open.
TEST_F(MpegDialogTest, OpeningListsTheUsableTypesAndClosingWritesTheDefaultBack) {
  common::DecoderKey().SetSurface("OFF_YUY2");
  const std::string output = Run("dump 1012\ndump 1007\n" + kStates);
  EXPECT_EQ(output, "open 142\n" + Dump(1012, kOpened) + Dump(1007, kCombo) +
                        "state 1007 enabled selected Overlay, 16 bit, YUY2\n"
                        "state 1032 enabled icon TEST\nstate 1033 enabled icon MPEGADVICE\n"
                        "state 1034 enabled icon MPEGSET\nstate 1035 enabled icon PRINT\n"
                        "close 142\n");
  EXPECT_EQ(RegistryString(common::decoder::kSurface), "OFF_YUY2");
  EXPECT_EQ(Testmode(), 0);
  EXPECT_EQ(common::ReadInOutputWindow(), 0);
  common::WindowRect rect;
  EXPECT_TRUE(common::ReadWindowPosition(mpeg::kMpegSection, &rect));
}

// The tooltips of the controls, in both languages.
TEST_F(MpegDialogTest, Tooltips) {
  EXPECT_EQ(Run("tips\n"),
            "open 142\n"
            "tip 1007: List of all available DirectDraw surfaces\n"
            "tip 1033: Analysis and choice of the best DirectDraw surface for the TAVO MPEG "
            "decoder\n"
            "tip 1034: Set actual surface to default\n"
            "tip 1032: Test playing an MPEG video\n"
            "tip 9: Open help\n"
            "tip 1005: Options for tests and benchmark\n"
            "tip 1036: Save the text of the result window\n"
            "tip 1035: Print the text of the result window\n"
            "tip 2: Back to main dialog\n"
            "close 142\n");
  platform::resources::OverrideLanguage(platform::resources::Language::German);
  const std::string german = Run("tips\n");
  EXPECT_NE(german.find("tip 1032: "), std::string::npos);
  EXPECT_EQ(german.find("Test playing"), std::string::npos) << german;
}

// What the dialog finds decides what can be reached: no usable type, no DirectDraw, no decoder.
TEST_F(MpegDialogTest, WithoutAUsableTypeOrDecoderTheTestIsDisabled) {
  struct Case {
    const char* name;
    std::function<void()> breakIt;
    std::string log;
    std::string states;
  };
  const Case cases[] = {
      {"every weight 0",
       [&] {
         for (const char* type : {"OVL_YUY2", "OVL_UYVY", "OFF_YUY2", "OFF_UYVY", "OFF_5R6G5B",
                                  "OFF_1X5R5G5B", "OFF_8X8R8G8B", "OFF_8R8G8B"})
           SetConfig("MPEGFORMATS", type, "0");
       },
       std::string(kOpened) + "No surface available.\n\n",
       "state 1032 disabled icon TEST\nstate 1034 disabled icon MPEGSET\n"},
      {"the decoder deleted", [&] { fs::remove(machine_.system() + "/VOVOZOZU.DRV"); },
       std::string(kOpened) + "VOVOZOZU.DRV: File does not exist.\n\n",
       "state 1032 disabled icon TEST\nstate 1034 enabled icon MPEGSET\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::copy_file(std::string(VIDPROBE_SOURCE_DIR) + "/data/VIDPROBE.INI", config_,
                  fs::copy_options::overwrite_existing);
    c.breakIt();
    EXPECT_EQ(Run("dump 1012\nstate 1032\nstate 1034\n"),
              "open 142\n" + Dump(1012, c.log) + c.states + "close 142\n");
  }
}

// The set-default button makes the selected type the default, at once in the registry and again
// when the dialog closes; a stored default that is not a text comes back empty.
TEST_F(MpegDialogTest, SetDefaultWritesTheSelectedType) {
  EXPECT_EQ(
      Run("select 1007 #2\nclick 1034\ndump 1012\n"),
      "open 142\n" +
          Dump(1012, std::string(kOpened) + "Default surface set to: Offscreen, 16 bit, YUY2\n\n") +
          "close 142\n");
  EXPECT_EQ(RegistryString(common::decoder::kSurface), "OFF_YUY2");

  platform::registry::KeyPtr key;
  ASSERT_EQ(
      platform::registry::OpenKey(common::kDecoderKeyPath, platform::registry::Access::Write, &key),
      0);
  const uint8_t number[4] = {1, 0, 0, 0};
  platform::registry::SetValue(key.get(), common::decoder::kSurface, platform::registry::kRegDword,
                               number);
  Run("");
  EXPECT_EQ(RegistryString(common::decoder::kSurface), "");
}

// The test button plays the MPEG file through the selected type: the button shows STOP while the
// device plays and TEST again once the end of the file has been told; "Surface" names the type
// played until the dialog writes its default back.
TEST_F(MpegDialogTest, TheTestPlaysTheFileUntilItsEnd) {
  // Real timing: the file plays its four seconds, so the button is seen while it plays.
  machine_.Select("TAVO.INI");
  common::SetSettingString("VIDPROBE", "MPEGFILE",
                           std::string(VIDPROBE_PROGRAM_DIR) + "/MPEG/TESTCARD.MPG");
  common::DecoderKey().SetSurface("OVL_UYVY");
  EXPECT_EQ(Run("select 1007 #4\nclick 1032\nstate 1032\nwait\nstate 1032\ndump 1012\n"),
            "open 142\nstate 1032 enabled icon STOP\nstate 1032 enabled icon TEST\n" +
                Dump(1012, kOpened) + "close 142\n");
  EXPECT_EQ(surfacesTested_, std::vector<std::string>{"OFF_5R6G5B"});
  EXPECT_EQ(testmodes_, std::vector<int32_t>{1});  // 1 while the dialog is open
  EXPECT_EQ(Testmode(), 0);
  EXPECT_EQ(RegistryString(common::decoder::kSurface), "OVL_UYVY");
}

// Pressing the test button again while playing ends the play as the end of the file would (the
// device's own report of the cut finds nothing more to end); the next press plays again; closing
// the dialog while playing closes the device and waits for it.
TEST_F(MpegDialogTest, TheTestEndsByButtonAndByClosing) {
  machine_.Select("TAVO.INI");  // real timing: the file plays its four seconds
  common::SetSettingString("VIDPROBE", "MPEGFILE",
                           std::string(VIDPROBE_PROGRAM_DIR) + "/MPEG/TESTCARD.MPG");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Run("click 1032\nstate 1032\nclick 1032\nstate 1032\nclick 1032\nstate 1032\n"
                "click 2\n"),
            "open 142\nstate 1032 enabled icon STOP\nstate 1032 enabled icon TEST\n"
            "state 1032 enabled icon STOP\nclose 142\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_EQ(platform::mci::GetDeviceId(mpeg::kPlaybackAlias), 0u);
}

// The MPEG file: a deleted one or a folder opens the chooser at once (cancelled: nothing at
// all); a file that is not MPEG gives the device's error in one line.
TEST_F(MpegDialogTest, FilesThatCannotBePlayed) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.Join("text.mpg"), "not a film\n");
  for (const std::string& file : {dir.Join("deleted.mpg"), dir.path()}) {
    SCOPED_TRACE(file);
    common::SetSettingString("VIDPROBE", "MPEGFILE", file);
    EXPECT_EQ(Run("click 1032\nanswer file cancel\ndump 1012\nstate 1032\n"),
              "open 142\nfile: Open MPEG file | suggested " + file +
                  " | filters MPEG files, All files\n" + Dump(1012, kOpened) +
                  "state 1032 enabled icon TEST\nclose 142\n");
  }
  common::SetSettingString("VIDPROBE", "MPEGFILE", dir.Join("text.mpg"));
  EXPECT_EQ(
      Run("click 1032\ndump 1012\nstate 1032\n"),
      "open 142\n" +
          Dump(1012, std::string(kOpened) + "The file is not an MPEG-1 or MPEG-2 video file.\n") +
          "state 1032 enabled icon TEST\nclose 142\n");
}

// An external player gets the file as its last word and is not waited for; one that cannot be
// started (missing, empty, an open quote) is reported with its command.
TEST_F(MpegDialogTest, TheExternalPlayer) {
  testsupport::TempDir dir;
  const std::string script = dir.Join("player.sh");
  const std::string record = dir.Join("args.txt");
  testsupport::WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > \"" +
                                     record + ".part\"\nmv \"" + record + ".part\" \"" + record +
                                     "\"\n");
  fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
  SetConfig("VIDPROBE", "MPEGPLAYER", script + " --title 'Vidprobe test'");
  EXPECT_EQ(Run("click 1032\nstate 1032\ndump 1012\n"),
            "open 142\nstate 1032 enabled icon TEST\n" + Dump(1012, kOpened) + "close 142\n");
  for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(testsupport::ReadFile(record), "[--title]\n[Vidprobe test]\n[" + kOneFrame + "]\n");
  EXPECT_EQ(surfacesTested_, std::vector<std::string>{"OVL_YUY2"});

  for (const std::string player :
       {dir.Join("no-such-player"), std::string("''"), std::string("vlc 'unbalanced")}) {
    SCOPED_TRACE(player);
    SetConfig("VIDPROBE", "MPEGPLAYER", player);
    EXPECT_EQ(Run("click 1032\ndump 1012\n"),
              "open 142\n" +
                  Dump(1012, std::string(kOpened) + "Cannot start program: " + player + "\n\n") +
                  "close 142\n");
  }
}

}  // namespace
