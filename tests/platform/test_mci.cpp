// The MCI interpreter: parsing, device names and ids, driver loading through SYSTEM.INI,
// notifications, answers and error texts. The fixture driver (tests/fixtures/mci) is installed
// into each test's machine root as FAKEWAVE.DRV and journals every request it receives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "platform/mci.h"
#include "platform/module.h"
#include "platform/strings.h"
#include "support/temp_dir.h"

namespace {

namespace mci = platform::mci;
namespace module = platform::module;
using platform::resources::Language;

// Records one call of the notify handler. The defaulted == lets whole vectors be compared in
// order, and << prints them in failure messages.
struct Notification {
  uintptr_t window;
  uint32_t flag;
  uint32_t deviceId;
  friend bool operator==(const Notification&, const Notification&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Notification& n) {
    return out << "{window " << n.window << ", flag " << n.flag << ", device " << n.deviceId << "}";
  }
};

// Passed as the window of several commands; notifications must carry it back unchanged.
constexpr uintptr_t kWindow = 0x4711;

class MciTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture driver and a plain module go into the machine root's system directory;
    // BROKEN.DRV is plain text, not a module.
    std::filesystem::copy_file(VIDPROBE_FIXTURE_MCI_DRIVER, root_.system() + "/FAKEWAVE.DRV");
    std::filesystem::copy_file(VIDPROBE_FIXTURE_PLAIN_MODULE, root_.system() + "/PLAIN.DRV");
    testsupport::WriteFile(root_.system() + "/BROKEN.DRV", "not a module\n");
    // The [mci] section maps device types to driver files. fakewave names FakeWave.drv, which
    // differs in case from the copied FAKEWAVE.DRV and still loads. mpegvideo names a file that is
    // never installed, broken names the text file, and noentry names the plain module. Each of
    // these last three must fail with MCIERR_CANNOT_LOAD_DRIVER.
    testsupport::WriteFile(root_.windows() + "/SYSTEM.INI",
                           "[mci]\r\n"
                           "fakewave=FakeWave.drv\r\n"
                           "mpegvideo=VOVOZOZU.DRV\r\n"
                           "broken=BROKEN.DRV\r\n"
                           "noentry=PLAIN.DRV\r\n");
    // The wav extension maps to fakewave, so opening a bare .wav file picks that device type.
    testsupport::WriteFile(root_.windows() + "/WIN.INI", "[mci extensions]\r\nwav=fakewave\r\n");
    // Our own reference keeps the driver loaded between devices, so its journal lasts the test.
    driver_ = module::Load(root_.system() + "/FAKEWAVE.DRV", nullptr);
    ASSERT_NE(driver_, nullptr);
    // The exported function returns the driver's journal text, one line per request.
    journal_ = reinterpret_cast<const char* (*)()>(
        module::GetExport(driver_, "VidprobeFixtureMciJournal"));
    ASSERT_NE(journal_, nullptr);
    // Every notification is appended with its window, flag and device id.
    mci::SetNotifyHandler([this](uintptr_t window, uint32_t flag, uint32_t id) {
      notifications_.push_back({window, flag, id});
    });
  }

  void TearDown() override {
    // Devices are closed while this fixture still holds the driver loaded. The handler that
    // captures this is cleared before the fixture goes away, and the language override is reset so
    // later tests see the default.
    mci::CloseAll();
    mci::SetNotifyHandler(nullptr);
    module::Free(driver_);
    platform::resources::OverrideLanguage(std::nullopt);
  }

  // Sends a command that must succeed and gives its answer.
  std::string Send(const std::string& command, uintptr_t window = 0) {
    // The marker shows whether SendString wrote the answer; 1000 is the buffer size passed for
    // every answer here.
    std::string answer = "(unset)";
    EXPECT_EQ(mci::SendString(command, &answer, 1000, window), 0u) << command;
    return answer;
  }

  std::string Journal() const { return journal_(); }
  // The default size of 150 is the buffer the error-text tests below treat as the program's.
  std::string ErrorText(uint32_t error, size_t size = 150) {
    std::string text;
    mci::GetErrorString(error, &text, size);
    return text;
  }

  testsupport::TempMachineRoot root_;
  module::ModuleHandle driver_ = nullptr;
  const char* (*journal_)() = nullptr;
  std::vector<Notification> notifications_;
};

// ---- Commands that fail ------------------------------------------------------------------------

TEST_F(MciTest, FailingCommandsReturnTheirErrorAndLeaveNothingOpen) {
  // The file must exist for the opens that name it; its content is only the four letters RIFF.
  const std::string wav = root_.path() + "/clip.wav";
  testsupport::WriteFile(wav, "RIFF");
  // cdaudio has no [mci] entry, and an empty element after ! is a missing parameter. .xyz has no
  // WIN.INI extension, and naming a type both with ! and with type is incompatible. ALL is refused
  // as a device or alias in any case, and mympeg never opened, so later commands cannot find it.
  const std::vector<std::pair<std::string, uint32_t>> cases = {
      {"", mci::MCIERR_MISSING_COMMAND_STRING},
      {" \t ", mci::MCIERR_MISSING_COMMAND_STRING},
      {"open", mci::MCIERR_MISSING_DEVICE_NAME},
      {"play \"\"", mci::MCIERR_MISSING_DEVICE_NAME},
      {"open mpegvideo alias mympeg", mci::MCIERR_CANNOT_LOAD_DRIVER},
      {"open mpegvideo!/data/clip.mpg alias mympeg", mci::MCIERR_CANNOT_LOAD_DRIVER},
      {"open broken alias b", mci::MCIERR_CANNOT_LOAD_DRIVER},
      {"open noentry alias b", mci::MCIERR_CANNOT_LOAD_DRIVER},
      {"open cdaudio alias cd", mci::MCIERR_INVALID_DEVICE_NAME},
      {"open cdaudio!track1 alias cd", mci::MCIERR_INVALID_DEVICE_NAME},
      {"open !" + wav, mci::MCIERR_INVALID_DEVICE_NAME},
      {"open fakewave!", mci::MCIERR_MISSING_PARAMETER},
      {"open /data/clip.xyz alias x", mci::MCIERR_EXTENSION_NOT_FOUND},
      {"open /data/missing.wav alias x", mci::MCIERR_FILE_NOT_FOUND},
      {"open fakewave!" + wav + " type fakewave", mci::MCIERR_FLAGS_NOT_COMPATIBLE},
      {"open fakewave alias", mci::MCIERR_MISSING_STRING_ARGUMENT},
      {"open fakewave alias \"\"", mci::MCIERR_MISSING_STRING_ARGUMENT},
      {"open " + wav + " type", mci::MCIERR_MISSING_STRING_ARGUMENT},
      {"open fakewave alias a alias b", mci::MCIERR_DUPLICATE_FLAGS},
      {"open fakewave notify wait notify", mci::MCIERR_DUPLICATE_FLAGS},
      {"open fakewave shareable shareable", mci::MCIERR_DUPLICATE_FLAGS},
      {"open fakewave style popup", mci::MCIERR_UNRECOGNIZED_KEYWORD},  // the driver's verdict
      {"open \"fakewave alias x", mci::MCIERR_NO_CLOSING_QUOTE},
      {"open all", mci::MCIERR_CANNOT_USE_ALL},
      {"open fakewave alias ALL", mci::MCIERR_CANNOT_USE_ALL},
      {"play all", mci::MCIERR_CANNOT_USE_ALL},
      {"play mympeg notify", mci::MCIERR_INVALID_DEVICE_NAME},
      {"close mympeg", mci::MCIERR_INVALID_DEVICE_NAME},
      {"close all soon", mci::MCIERR_UNRECOGNIZED_KEYWORD},
  };
  for (const auto& [command, expected] : cases) {
    std::string answer = "(unset)";
    // Even with a window and sometimes notify, a failing command must empty the answer and send no
    // notification.
    EXPECT_EQ(mci::SendString(command, &answer, 150, kWindow), expected) << command;
    EXPECT_EQ(answer, "") << command;
    // No name that any case could have registered may be known afterwards, the element path
    // included.
    for (std::string name : {"mympeg", "b", "cd", "x", "a", "all", "fakewave", wav.c_str()}) {
      EXPECT_EQ(mci::GetDeviceId(name), 0u) << command << ": " << name;
    }
  }
  EXPECT_EQ(notifications_, std::vector<Notification>{});
}

TEST_F(MciTest, WithoutTheDecoderDriverOpeningMpegvideoSaysTheDriverCannotBeLoaded) {
  // As the program probes the device at start-up: no answer buffer, no window.
  EXPECT_EQ(mci::SendString("open mpegvideo alias mympeg", nullptr, 0, 0),
            mci::MCIERR_CANNOT_LOAD_DRIVER);
  // The failed probe leaves the alias unregistered.
  EXPECT_EQ(mci::GetDeviceId("mympeg"), 0u);
  // The driver-load error text is fixed word for word in both languages.
  platform::resources::OverrideLanguage(Language::English);
  EXPECT_EQ(ErrorText(mci::MCIERR_CANNOT_LOAD_DRIVER),
            "The driver of this MCI device could not be loaded. Check that the device's driver "
            "is installed.");
  platform::resources::OverrideLanguage(Language::German);
  EXPECT_EQ(ErrorText(mci::MCIERR_CANNOT_LOAD_DRIVER),
            "Der Treiber dieses MCI-Ger\xE4ts konnte nicht geladen werden. Pr\xFC"
            "fen Sie, ob der Treiber installiert ist.");
}

TEST_F(MciTest, UnknownVerbsAreLeftToTheDriver) {
  Send("open fakewave alias clip");
  // A verb the interpreter does not know goes to the device's driver, and the driver's error comes
  // back unchanged.
  EXPECT_EQ(mci::SendString("rewind clip", nullptr, 0, 0), mci::MCIERR_UNRECOGNIZED_COMMAND);
  EXPECT_EQ(mci::SendString("status clip colour", nullptr, 0, 0), mci::MCIERR_UNRECOGNIZED_KEYWORD);
  // flags=0 and an empty args field show that rewind reached the driver with no words.
  EXPECT_NE(Journal().find("rewind id=1 flags=0 args=\n"), std::string::npos) << Journal();
}

// ---- Opening and closing -----------------------------------------------------------------------

TEST_F(MciTest, OpenAnswersTheIdAndCloseForgetsTheDevice) {
  // open answers the new device id as text.
  EXPECT_EQ(Send("open fakewave alias Clip"), "1");
  // Alias lookup ignores case, while the journal keeps the alias as typed (alias=Clip).
  EXPECT_EQ(mci::GetDeviceId("clip"), 1u);
  EXPECT_EQ(Send("status CLIP mode"), "stopped");
  EXPECT_EQ(Send("play clip"), "");
  EXPECT_EQ(Send("status clip mode"), "playing");
  EXPECT_EQ(Send("close clip"), "");
  EXPECT_EQ(mci::GetDeviceId("clip"), 0u);
  // After close the alias names no device.
  EXPECT_EQ(mci::SendString("status clip mode", nullptr, 0, 0), mci::MCIERR_INVALID_DEVICE_NAME);
  // element=- marks an open without an element; the close line carries no args field.
  EXPECT_EQ(Journal(),
            "open id=1 type=fakewave alias=Clip element=- flags=0 args=\n"
            "status id=1 flags=0 args=mode\n"
            "play id=1 flags=0 args=\n"
            "status id=1 flags=0 args=mode\n"
            "close id=1 flags=0\n");
}

TEST_F(MciTest, IdsStartAtOneAndTheLowestFreeIsReused) {
  EXPECT_EQ(Send("open fakewave alias a"), "1");
  EXPECT_EQ(Send("open fakewave alias b"), "2");
  EXPECT_EQ(Send("open fakewave alias c"), "3");
  Send("close b");
  // After b (id 2) closes, d takes id 2 rather than 4, and a and c keep ids 1 and 3.
  EXPECT_EQ(Send("open fakewave alias d"), "2");
  EXPECT_EQ(mci::GetDeviceId("A"), 1u);
  EXPECT_EQ(mci::GetDeviceId("d"), 2u);
  EXPECT_EQ(mci::GetDeviceId("c"), 3u);
}

TEST_F(MciTest, NamesInUseAreRefused) {
  const std::string wav = root_.path() + "/clip.wav";
  testsupport::WriteFile(wav, "RIFF");
  Send("open fakewave alias clip");
  Send("open fakewave");  // known by its type
  Send("open " + wav);    // known by its element
  // An alias already in use, or a type name in use, gives MCIERR_DUPLICATE_ALIAS in any case.
  // Opening a type or element that already names a device gives MCIERR_DEVICE_OPEN.
  const std::vector<std::pair<std::string, uint32_t>> cases = {
      {"open fakewave alias CLIP", mci::MCIERR_DUPLICATE_ALIAS},
      {"open fakewave alias FakeWave", mci::MCIERR_DUPLICATE_ALIAS},
      {"open fakewave", mci::MCIERR_DEVICE_OPEN},
      {"open " + wav + " type fakewave", mci::MCIERR_DEVICE_OPEN},
      {"open fakewave!" + wav, mci::MCIERR_DEVICE_OPEN},
  };
  for (const auto& [command, expected] : cases) {
    EXPECT_EQ(mci::SendString(command, nullptr, 0, 0), expected) << command;
  }
  // The device opened by type answers to fakewave with id 2, and the file answers to its path with
  // id 3.
  EXPECT_EQ(mci::GetDeviceId("fakewave"), 2u);
  EXPECT_EQ(mci::GetDeviceId(wav), 3u);
  // The five refusals used up no id, so the next device gets 4.
  EXPECT_EQ(Send("open fakewave alias other"), "4");
}

TEST_F(MciTest, CloseAllClosesEveryDevice) {
  for (const char* alias : {"one", "two", "three"})
    Send(std::string("open fakewave alias ") + alias);
  // The verb and ALL are matched regardless of case.
  EXPECT_EQ(Send("CLOSE ALL"), "");
  for (const char* alias : {"one", "two", "three"}) EXPECT_EQ(mci::GetDeviceId(alias), 0u);
  // The journal shows the devices closed in id order.
  EXPECT_NE(Journal().find("close id=1 flags=0\nclose id=2 flags=0\nclose id=3 flags=0\n"),
            std::string::npos)
      << Journal();
  EXPECT_EQ(Send("close all"), "");  // nothing open is fine

  Send("open fakewave alias four");
  // CloseAll called from code has the same effect as the close all command.
  mci::CloseAll();
  EXPECT_EQ(mci::GetDeviceId("four"), 0u);
}

TEST_F(MciTest, ElementsWithBlanksArriveWhole) {
  const std::string wav = root_.path() + "/my clips/a  b.wav";
  testsupport::WriteFile(wav, "RIFF");
  const std::vector<std::string> commands = {
      "open fakewave!\"" + wav + "\" alias c",
      "open fakewave!" + wav + " alias c",  // unquoted: the element runs to the next keyword
      "open fakewave!" + wav,
      "open \"" + wav + "\" type fakewave alias c",
      "open \"" + wav + "\" alias c",  // the type from the extension
  };
  for (const std::string& command : commands) {
    EXPECT_EQ(Send(command), "1") << command;
    // The third command sets no alias, so that device is named by its element in quotes.
    const std::string name = mci::GetDeviceId("c") != 0 ? "c" : "\"" + wav + "\"";
    // info with file answers the element exactly, blanks included.
    EXPECT_EQ(Send("info " + name + " file"), wav) << command;
    Send("close " + name);
  }
  // Even unquoted, the element of the second open reaches the driver whole.
  EXPECT_NE(Journal().find("open id=1 type=fakewave alias=c element=" + wav + " flags=0 args=\n"),
            std::string::npos)
      << Journal();
}

// ---- Words handed to the driver ----------------------------------------------------------------

TEST_F(MciTest, TheDriverGetsTheVerbInLowerCaseAndTheWordsAsGiven) {
  Send("OPEN FakeWave ALIAS Clip");
  // The verb reaches the driver in lower case and the words as given; echo answers them joined
  // with |. Quotes group blanks into one word, "" gives an empty word, and quotes inside a word
  // are removed, so c"d e"f becomes cd ef. Quoted notify and wait stay words, while bare notify
  // and wait in any case become flags 1 and 2 and leave the words.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      // command, answer, journal line
      {"Echo clip One two", "One|two", "echo id=1 flags=0 args=One|two"},
      {"echo CLIP \"a  b\" \"\" c\"d e\"f", "a  b||cd ef", "echo id=1 flags=0 args=a  b||cd ef"},
      {"echo clip \"notify\" \"wait\"", "notify|wait", "echo id=1 flags=0 args=notify|wait"},
      {"echo clip x NOTIFY", "x", "echo id=1 flags=1 args=x"},
      {"echo clip Wait x", "x", "echo id=1 flags=2 args=x"},
      {"window clip handle 1234", "", "window id=1 flags=0 args=handle|1234"},
  };
  for (const auto& [command, answer, line] : cases) {
    EXPECT_EQ(Send(command), answer) << command;
    EXPECT_NE(Journal().find(line + "\n"), std::string::npos) << command << "\n" << Journal();
  }
  // The number after handle must be an integer; 12ab is refused with MCIERR_BAD_INTEGER.
  EXPECT_EQ(mci::SendString("window clip handle 12ab", nullptr, 0, 0), mci::MCIERR_BAD_INTEGER);
  // wait given twice is refused as a duplicate flag.
  EXPECT_EQ(mci::SendString("echo clip wait wait", nullptr, 0, 0), mci::MCIERR_DUPLICATE_FLAGS);
}

TEST_F(MciTest, AnswersAreCutToTheBuffer) {
  Send("open fakewave alias clip");
  // The size counts one place for the terminator: 4 keeps "abc" and 7 keeps all six letters, while
  // sizes 0 and 1 give an empty answer. The command succeeds in every case.
  const std::vector<std::pair<size_t, std::string>> cases = {
      {0, ""}, {1, ""}, {2, "a"}, {4, "abc"}, {6, "abcde"}, {7, "abcdef"}, {150, "abcdef"},
  };
  for (const auto& [size, expected] : cases) {
    std::string answer = "(unset)";
    EXPECT_EQ(mci::SendString("echo clip abcdef", &answer, size, 0), 0u) << size;
    EXPECT_EQ(answer, expected) << size;
  }
  std::string answer = "(unset)";
  // A buffer too small for the answer "2" does not stop the open; the device is still registered.
  EXPECT_EQ(mci::SendString("open fakewave alias second", &answer, 1, 0), 0u);
  EXPECT_EQ(answer, "");
  EXPECT_EQ(mci::GetDeviceId("second"), 2u);
}

// ---- Notifications -----------------------------------------------------------------------------

struct Step {
  std::string command;
  // A window of 0 means no window to notify.
  uintptr_t window;
  // The code SendString must return for this step; 0 is success.
  uint32_t error = 0;
};

struct NotifyCase {
  const char* name;
  std::vector<Step> steps;  // after "open fakewave alias clip"
  std::vector<Notification> expected;
};

TEST_F(MciTest, NotificationsReachTheHandler) {
  constexpr uint32_t kOk = mci::MCI_NOTIFY_SUCCESSFUL;
  constexpr uint32_t kSuperseded = mci::MCI_NOTIFY_SUPERSEDED;
  constexpr uint32_t kAborted = mci::MCI_NOTIFY_ABORTED;
  constexpr uint32_t kFailure = mci::MCI_NOTIFY_FAILURE;
  // A pending play notification comes once. It is successful when the fixture's finish ends the
  // play and a failure when finish reports failure. It is aborted by stop, close or a new play,
  // and superseded when another command carries notify. close all notify reports device 0. Nothing
  // comes without notify, without a window, for a failed command, or for a report after the first.
  const std::vector<NotifyCase> cases = {
      {"play ends", {{"play clip notify", 7}, {"finish clip", 0}}, {{7, kOk, 1}}},
      {"play stopped", {{"play clip notify", 7}, {"stop clip", 0}}, {{7, kAborted, 1}}},
      {"play fails later",
       {{"play clip notify", 7}, {"finish clip failure", 0}},
       {{7, kFailure, 1}}},
      {"device closed while playing",
       {{"play clip notify", 7}, {"close clip", 0}},
       {{7, kAborted, 1}}},
      {"closed with wait", {{"play clip notify", 7}, {"close clip wait", 0}}, {{7, kAborted, 1}}},
      {"close notifies", {{"close clip notify", 9}}, {{9, kOk, 1}}},
      {"close all notifies", {{"close all notify", 9}}, {{9, kOk, 0}}},
      {"superseded by a command with notify",
       {{"play clip notify", 7}, {"status clip mode notify", 8}, {"finish clip", 0}},
       {{7, kSuperseded, 1}, {8, kOk, 1}}},
      {"a new play aborts the old one",
       {{"play clip notify", 7}, {"play clip notify", 8}, {"finish clip", 0}},
       {{7, kAborted, 1}, {8, kOk, 1}}},
      {"a command without notify leaves the play waiting",
       {{"play clip notify", 7}, {"status clip mode", 0}, {"finish clip", 0}},
       {{7, kOk, 1}}},
      {"play with wait ends before returning", {{"play clip wait notify", 7}}, {{7, kOk, 1}}},
      {"immediate command", {{"status clip mode notify", 7}}, {{7, kOk, 1}}},
      {"failed command",
       {{"status clip colour notify", 7, mci::MCIERR_UNRECOGNIZED_KEYWORD},
        {"bogus clip notify", 7, mci::MCIERR_UNRECOGNIZED_COMMAND}},
       {}},
      {"failed command keeps the play waiting",
       {{"play clip notify", 7},
        {"status clip colour notify", 8, mci::MCIERR_UNRECOGNIZED_KEYWORD},
        {"finish clip", 0}},
       {{7, kOk, 1}}},
      {"no window", {{"play clip notify", 0}, {"finish clip", 0}}, {}},
      {"an outdated report is ignored",
       {{"play clip notify", 7}, {"finish clip", 0}, {"renotify clip", 0}},
       {{7, kOk, 1}}},
      {"without notify nothing comes", {{"play clip", 7}, {"finish clip", 0}}, {}},
  };
  // Each case opens clip afresh, so it is device 1 again after the previous case's CloseAll, and
  // the open leaves no entry because the list is emptied next.
  for (const NotifyCase& c : cases) {
    Send("open fakewave alias clip");
    notifications_.clear();
    for (const Step& step : c.steps) {
      EXPECT_EQ(mci::SendString(step.command, nullptr, 0, step.window), step.error)
          << c.name << ": " << step.command;
    }
    // Notifications are compared in order after all steps of the case.
    EXPECT_EQ(notifications_, c.expected) << c.name;
    mci::CloseAll();
  }
}

TEST_F(MciTest, OpenWithNotifyReportsTheNewDevice) {
  Send("open fakewave alias first");
  // The notification carries the new device's id, 2.
  Send("open fakewave alias second notify", kWindow);
  EXPECT_EQ(notifications_, (std::vector<Notification>{{kWindow, mci::MCI_NOTIFY_SUCCESSFUL, 2}}));
}

TEST_F(MciTest, TheHandlerMayCloseTheDeviceItIsToldAbout) {
  // As the MPEG dialog does when playback ends: close the device from the notification.
  std::vector<uint32_t> closeResults;
  // The handler sends a command from inside a notification; the close must succeed and leave no
  // device.
  mci::SetNotifyHandler([&](uintptr_t, uint32_t flag, uint32_t) {
    closeResults.push_back(mci::SendString("close clip", nullptr, 0, 0));
  });
  Send("open fakewave alias clip");
  Send("play clip notify", kWindow);
  Send("finish clip");
  // Exactly one notification came, and its close returned 0.
  EXPECT_EQ(closeResults, std::vector<uint32_t>{0});
  EXPECT_EQ(mci::GetDeviceId("clip"), 0u);
}

// ---- Driver errors -----------------------------------------------------------------------------

TEST_F(MciTest, DriverErrorsCarryTheDeviceIdAndTheDriversText) {
  Send("open fakewave alias first");
  Send("open fakewave alias clip");
  // The second device has id 2, so the driver's error 513 comes back as 2 << 16 | 513 = 131585.
  const uint32_t own = mci::SendString("fail clip", nullptr, 0, 0);
  EXPECT_EQ(own, 2u << 16 | 513u);
  const uint32_t undescribed = mci::SendString("fail-quietly clip", nullptr, 0, 0);
  // 514 likewise gives 131586, the number the generic texts below print.
  EXPECT_EQ(undescribed, 2u << 16 | 514u);
  // fail-oddly yields the generic MCIERR_DRIVER rather than a code tagged with the device id.
  EXPECT_EQ(mci::SendString("fail-oddly clip", nullptr, 0, 0), mci::MCIERR_DRIVER);
  Send("close clip");  // the texts outlive the device

  const std::vector<std::tuple<Language, uint32_t, bool, std::string>> cases = {
      {Language::English, own, true, "The fixture device failed as it was asked to."},
      {Language::German, own, true, "Das Testger\xE4t ist wie verlangt gescheitert."},
      {Language::English, undescribed, false, "Unknown MCI error (131586)."},
      {Language::German, undescribed, false, "Unbekannter MCI-Fehler (131586)."},
  };
  for (const auto& [language, error, known, text] : cases) {
    platform::resources::OverrideLanguage(language);
    std::string got;
    // GetErrorString returns true only when a text is known; otherwise it still fills in the
    // generic text with the number.
    EXPECT_EQ(mci::GetErrorString(error, &got, 150), known) << error;
    EXPECT_EQ(got, text);
  }
}

// ---- Error texts -------------------------------------------------------------------------------

TEST(MciErrorText, PlatformTextsInBothLanguages) {
  const std::vector<std::tuple<uint32_t, std::string, std::string>> cases = {
      {mci::MCIERR_INVALID_DEVICE_NAME,
       "The device is not open, and no MCI device type of this name is installed.",
       "Das Ger\xE4t ist nicht ge\xF6"
       "ffnet, und kein MCI-Ger\xE4tetyp dieses Namens ist installiert."},
      {mci::MCIERR_UNRECOGNIZED_COMMAND, "The device does not know this command.",
       "Das Ger\xE4t kennt diesen Befehl nicht."},
      {mci::MCIERR_DUPLICATE_ALIAS, "An open device already has this alias. Choose another alias.",
       "Ein ge\xF6"
       "ffnetes Ger\xE4t hat bereits diesen Alias. W\xE4hlen Sie einen anderen."},
      {mci::MCIERR_FILE_NOT_FOUND, "The file was not found. Check the path and the file name.",
       "Die Datei wurde nicht gefunden. Pr\xFC"
       "fen Sie Pfad und Dateinamen."},
      {9999, "Unknown MCI error (9999).", "Unbekannter MCI-Fehler (9999)."},
  };
  for (const auto& [error, english, german] : cases) {
    for (Language language : {Language::English, Language::German}) {
      platform::resources::OverrideLanguage(language);
      std::string text;
      // 9999 is the only number here without a text, so only it returns false; the text is filled
      // in either way.
      EXPECT_EQ(mci::GetErrorString(error, &text, 150), error != 9999) << error;
      EXPECT_EQ(text, language == Language::English ? english : german);
    }
  }
  platform::resources::OverrideLanguage(std::nullopt);
}

TEST(MciErrorText, EveryNumberTheInterpreterReturnsHasATextThatFitsTheProgramsBuffer) {
  const uint32_t numbers[] = {
      mci::MCIERR_INVALID_DEVICE_ID,
      mci::MCIERR_UNRECOGNIZED_KEYWORD,
      mci::MCIERR_UNRECOGNIZED_COMMAND,
      mci::MCIERR_HARDWARE,
      mci::MCIERR_INVALID_DEVICE_NAME,
      mci::MCIERR_OUT_OF_MEMORY,
      mci::MCIERR_DEVICE_OPEN,
      mci::MCIERR_CANNOT_LOAD_DRIVER,
      mci::MCIERR_MISSING_COMMAND_STRING,
      mci::MCIERR_MISSING_STRING_ARGUMENT,
      mci::MCIERR_BAD_INTEGER,
      mci::MCIERR_MISSING_PARAMETER,
      mci::MCIERR_UNSUPPORTED_FUNCTION,
      mci::MCIERR_FILE_NOT_FOUND,
      mci::MCIERR_DEVICE_NOT_READY,
      mci::MCIERR_INTERNAL,
      mci::MCIERR_DRIVER,
      mci::MCIERR_CANNOT_USE_ALL,
      mci::MCIERR_EXTENSION_NOT_FOUND,
      mci::MCIERR_FLAGS_NOT_COMPATIBLE,
      mci::MCIERR_DUPLICATE_ALIAS,
      mci::MCIERR_MISSING_DEVICE_NAME,
      mci::MCIERR_NO_CLOSING_QUOTE,
      mci::MCIERR_DUPLICATE_FLAGS,
      mci::MCIERR_NO_WINDOW,
      mci::MCIERR_CREATEWINDOW,
  };
  for (uint32_t error : numbers) {
    for (Language language : {Language::English, Language::German}) {
      platform::resources::OverrideLanguage(language);
      std::string whole;
      std::string cut;
      // 1000 leaves room for the whole text; a text longer than 149 characters would be cut at 150
      // and differ from it.
      EXPECT_TRUE(mci::GetErrorString(error, &whole, 1000)) << error;
      EXPECT_TRUE(mci::GetErrorString(error, &cut, 150)) << error;
      EXPECT_EQ(cut, whole) << error << " does not fit 149 characters";
      EXPECT_FALSE(whole.empty()) << error;
    }
  }
  platform::resources::OverrideLanguage(std::nullopt);
}

TEST(MciErrorText, TextsAreCutToTheBuffer) {
  platform::resources::OverrideLanguage(Language::English);
  const std::vector<std::tuple<size_t, bool, std::string>> cases = {
      {0, false, ""},
      {1, true, ""},
      {11, true, "The device"},
  };
  for (const auto& [size, result, text] : cases) {
    std::string got = "(unset)";
    // Size 0 returns false and empties the text, size 1 returns true with room for the terminator
    // only, and 11 keeps the first 10 characters.
    EXPECT_EQ(mci::GetErrorString(mci::MCIERR_UNRECOGNIZED_COMMAND, &got, size), result) << size;
    EXPECT_EQ(got, text) << size;
  }
  platform::resources::OverrideLanguage(std::nullopt);
}

}  // namespace
