// The configuration: the configuration file (sections of test modes, surface catalogue and
// selections, installation rules, the MPEG driver) and the values of the settings key. Nothing is
// cached: every read goes to the file or the registry at the moment the value is needed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile.h"
#include "platform/string_list.h"

namespace common {

// Sections and keys of the configuration file.
namespace ini {
inline constexpr char kTestModes[] = "TESTMODES";
inline constexpr char kNoTestModes[] = "NOTESTMODES";
inline constexpr char kTestFileNames[] = "TESTFILENAMES";
inline constexpr char kTestFileDescriptions[] = "TESTFILEDESCRIPTIONS";
inline constexpr char kTestFiles[] = "TESTFILES";
inline constexpr char kNoTestFiles[] = "NOTESTFILES";
inline constexpr char kMpegFormats[] = "MPEGFORMATS";
inline constexpr char kMpegDriver[] = "MPEGDRIVER";  // section and key
inline constexpr char kVidprobe[] = "VIDPROBE";
inline constexpr char kMpegPlayer[] = "MPEGPLAYER";
inline constexpr char kDDrawEntries[] = "DDRAWENTRIES";
inline constexpr char kDDrawFiles[] = "DDRAWFILES";
inline constexpr char kTavoDDrawEntries[] = "TAVODDRAWENTRIES";
inline constexpr char kTavoDDrawFiles[] = "TAVODDRAWFILES";
inline constexpr char kCorvaneEntries[] = "CORVANEENTRIES";
inline constexpr char kCorvaneFiles[] = "CORVANEFILES";
inline constexpr char kTemp[] = "TEMP";  // section, key and value of the write probe
inline constexpr char kNumbers[] = "NUMBERS";
inline constexpr char kModeKeyFormat[] = "MODE_%d";
inline constexpr char kDefaultMpegDriver[] = "VOVOZOZU.DRV";
}  // namespace ini

// Sub-keys and values of the settings key.
namespace settings {
inline constexpr char kRoot[] = "";
inline constexpr char kDDrawTest[] = "DDRAWTEST";
inline constexpr char kBenchmark[] = "BENCHMARK";
inline constexpr char kOptions[] = "OPTIONS";
inline constexpr char kVidprobe[] = "VIDPROBE";
inline constexpr char kIniFile[] = "INIFILE";
inline constexpr char kWindow[] = "WINDOW";
inline constexpr char kNumberOfTestDraws[] = "NMBTESTDRAWS";
inline constexpr char kTestFilePath[] = "TESTFILEPATH";
inline constexpr char kMpegFile[] = "MPEGFILE";
inline constexpr char kSaveFolder[] = "SAVEPATH";  // where the last result log was saved
inline constexpr char kInOutputWindow[] = "InOutputWindow";
inline constexpr char kErrorLevel[] = "Errorlevel";
}  // namespace settings

// Text limits, as buffer sizes (the text holds one character less).
inline constexpr size_t kConfigPathBuffer = 255;
inline constexpr size_t kSettingStringBuffer = 150;
inline constexpr size_t kTestModeValueBuffer = 256;
inline constexpr size_t kTestModeTextBuffer = 20;
inline constexpr size_t kSurfaceTextBuffer = 80;  // descriptions and data file names
inline constexpr size_t kRuleValueBuffer = 150;

// The configuration file of this run.
const std::string& ConfigFilePath();
void SetConfigFilePath(std::string path);

// One test resolution.
struct TestMode {
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const TestMode&, const TestMode&) = default;
};

// "%d x %d".
std::string FormatTestMode(const TestMode& mode);
// Width times height of a text read with "%d x %d" (parts that cannot be read count as 0).
int64_t TestModeArea(std::string_view text);

// The configuration file as it is now, for an operation that reads several values of it.
platform::profile::Snapshot ReadConfigFile();

// "NUMBERS" of a test-mode section (0 when absent).
int32_t ReadTestModeCount(std::string_view section);
// Entry "MODE_<index>" of a test-mode section: the parts before and after the first lower-case
// x, blanks removed, read as numbers (0 when missing).
TestMode ReadTestMode(std::string_view section, int index);
// The same reading of one entry's value.
TestMode ParseTestMode(std::string_view value);

// The entries "MODE_1" to "MODE_<NUMBERS>" of a test-mode section that are present, in the order
// of their numbers, with the section read once: a "NUMBERS" far beyond the entries the file holds
// costs nothing.
struct NumberedTestMode {
  int index = 0;
  TestMode mode;
};
std::vector<NumberedTestMode> ReadTestModes(const platform::profile::Snapshot& file,
                                            std::string_view section);

// The list operations of the Options dialog's lists. A save given an Edit adds its changes to
// it (several sections written as one replacement of the file); without one it writes the file
// itself.
void LoadTestModeList(std::string_view section, platform::StringList& list);
bool SaveTestModeList(std::string_view section, const platform::StringList& list);
bool SaveTestModeList(platform::profile::Edit& edit, std::string_view section,
                      const platform::StringList& list);
void InsertTestModeByArea(platform::StringList& list, std::string text);
void LoadTestSurfaceList(std::string_view section, platform::StringList& list);
bool SaveTestSurfaceList(std::string_view section, const platform::StringList& list);
bool SaveTestSurfaceList(platform::profile::Edit& edit, std::string_view section,
                         const platform::StringList& list);
std::string FindSurfaceKeyByDescription(std::string_view description);
std::string FindSurfaceKeyByDescription(const platform::profile::Snapshot& file,
                                        std::string_view description);

// The test selection of the Options dialog: its four lists (a missing one is not written).
struct TestSelection {
  const platform::StringList* testModes = nullptr;
  const platform::StringList* noTestModes = nullptr;
  const platform::StringList* testFiles = nullptr;
  const platform::StringList* noTestFiles = nullptr;
};
// Writes the lists into their sections as one replacement of the configuration file: a crash
// leaves the file wholly as it was or wholly saved. False when anything could not be written.
bool SaveTestSelection(const TestSelection& selection);

// The key names of a section, as far as they fit the block the program reads them in.
size_t KeyBlockSize(std::string_view section);
std::vector<std::string> SectionKeys(std::string_view section);
std::vector<std::string> SectionKeys(const platform::profile::Snapshot& file,
                                     std::string_view section);

// Single values of the configuration file, with their defaults.
std::string ReadSurfaceDescription(std::string_view surface);  // empty: not shown
std::string ReadTestFileName(std::string_view section, std::string_view surface);
int32_t ReadMpegFormatWeight(std::string_view surface);  // 0: not usable
std::string ReadMpegDriverName();                        // "VOVOZOZU.DRV"
std::string ReadMpegPlayer();                            // empty: play through MCI
std::string ReadRuleValue(std::string_view section, std::string_view key);
std::string ReadRuleValue(const platform::profile::Snapshot& file, std::string_view section,
                          std::string_view key);

// Values of the settings key, with their defaults.
int32_t ReadNumberOfTestDraws();  // 100; below 1 counts as 1
std::string ReadTestFilePath();   // the test-picture directory
// The MPEG test file; until one is set, the test file delivered with the program
// (DeliveredMpegFile()). A setting stored empty stays empty.
std::string ReadMpegFile();
// The test MPEG file delivered beside the program, relative to its directory, and its full path
// ("" when the path does not fit the setting's 149 characters).
inline constexpr char kDeliveredMpegFile[] = "MPEG/TESTCARD.MPG";
std::string DeliveredMpegFile();
int32_t ReadInOutputWindow();  // 0
int32_t ReadErrorLevel();      // 2
void WriteErrorLevel(int32_t level);

// The folder of the pictures delivered beside the program.
inline constexpr char kDeliveredPictureFolder[] = "PICTURES";
// The folder the test pictures are looked for in: "TESTFILEPATH", or while that is empty the
// pictures delivered beside the program (<program directory>/PICTURES). Not the current
// directory: a relative folder would change with wherever the program is started from.
std::string TestPictureDirectory();
// A data file name joined to the test-picture directory.
std::string TestPicturePath(std::string_view dataFileName);

// A dialog's window rectangle in screen pixels, stored as four little-endian 32-bit numbers.
struct WindowRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
// True only when the value exists with exactly this type and size.
bool ReadWindowPosition(std::string_view section, WindowRect* rect);
bool SaveWindowPosition(std::string_view section, const WindowRect& rect);
// The sixteen bytes a window position is stored as.
std::array<uint8_t, 16> WindowPositionBytes(const WindowRect& rect);

}  // namespace common
