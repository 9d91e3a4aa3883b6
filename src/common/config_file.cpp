/*
 * Reads and writes the configuration file through platform::profile, and the settings key through
 * the settings helpers, always using the path last stored by SetConfigFilePath. Test modes are
 * parsed from "MODE_<n>" entries, turned into "W x H" text and kept in list order by area, then
 * written back renumbered from 1. Surface lists hold descriptions, which are mapped back to keys
 * through TESTFILEDESCRIPTIONS and to data file names through TESTFILENAMES. A save of several
 * sections shares one profile::Edit: Begin, the section writes, then Commit. Commit runs even
 * after a failed write, and the result is false when either fails.
 */
#include "common/config_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <unordered_map>

#include "common/path_ops.h"
#include "common/profile_fields.h"
#include "common/settings.h"
#include "common/text_ops.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/text.h"

namespace common {
namespace profile = platform::profile;

namespace {

// A function-local static is built on first use, so the path exists before any caller reads it,
// whatever the order of static initialisation.
std::string& ConfigPath() {
  static std::string path;
  return path;
}

// Values that are only copied from one section to another are not cut to a list's limits.
constexpr size_t kCopiedValueBuffer = 4096;

// Example: index 3 gives "MODE_3"; 32 characters hold any int with the prefix.
std::string ModeKey(int index) {
  char key[32];
  std::snprintf(key, sizeof(key), ini::kModeKeyFormat, index);
  return key;
}

// "%d" as the C library reads it: blanks skipped, an optional sign, at least one digit.
bool ScanInt(std::string_view text, size_t* pos, int64_t* value) {
  size_t i = *pos;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  size_t digits = i;
  int64_t number = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    // Digits stop being added once the number reaches 2^32, so a long run of digits cannot
    // overflow int64, yet every digit is still consumed. Example: "99999999999" freezes at
    // 9999999999 and is then clamped to 2147483647.
    if (number < (int64_t{1} << 32)) number = number * 10 + (text[i] - '0');
    ++i;
  }
  // A lone sign or blanks with no digit fail here, and *pos is left where it was.
  if (i == digits) return false;
  // Clamped to 32 bits, as the conversion into an int keeps it.
  if (number > 0x7FFFFFFF) number = negative ? 0x80000000LL : 0x7FFFFFFF;
  *value = negative ? -number : number;
  *pos = i;
  return true;
}

// The number in a key "MODE_<number>" as "MODE_%d" writes it for a positive number (letter case
// aside), or 0.
int ModeIndex(std::string_view key) {
  constexpr std::string_view kPrefix = "MODE_";
  // The key must be longer than the prefix, so "MODE_" alone gives 0; the prefix is compared
  // without regard to letter case.
  if (key.size() <= kPrefix.size() || !platform::EqualsIgnoreCase(key.substr(0, 5), kPrefix))
    return 0;
  std::string_view digits = key.substr(kPrefix.size());
  // A leading zero or more than 10 digits is rejected, so "MODE_0", "MODE_07" and "MODE_-1" all
  // give 0, since "%d" never writes them for a positive number.
  if (digits.size() > 10 || digits.front() == '0') return 0;
  int64_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  // Ten digits can still exceed the int range: "MODE_3000000000" gives 0.
  return number <= 0x7FFFFFFF ? static_cast<int>(number) : 0;
}

// Only ASCII A to Z are lowered, independent of the locale; the description map is keyed by this
// folded form, so lookups ignore letter case.
std::string FoldedKey(std::string_view key) {
  std::string folded(key);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

}  // namespace

const std::string& ConfigFilePath() {
  return ConfigPath();
}
void SetConfigFilePath(std::string path) {
  ConfigPath() = std::move(path);
}

std::string FormatTestMode(const TestMode& mode) {
  char text[32];
  std::snprintf(text, sizeof(text), "%d x %d", mode.width, mode.height);
  return text;
}

// Example: "640 x 480" reads 640, skips the blank, finds 'x', then ScanInt skips the next blank
// and reads 480, giving 307200. "640x480" gives the same, while "640 X 480" gives 0 because only a
// lower-case x is accepted.
int64_t TestModeArea(std::string_view text) {
  int64_t width = 0, height = 0;
  size_t pos = 0;
  if (!ScanInt(text, &pos, &width)) return 0;
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  if (pos >= text.size() || text[pos] != 'x') return 0;
  ++pos;
  if (!ScanInt(text, &pos, &height)) return 0;
  // Both factors are clamped to 32 bits, so the product fits in int64.
  return width * height;
}

profile::Snapshot ReadConfigFile() {
  return profile::Snapshot::Read(ConfigFilePath());
}

int32_t ReadTestModeCount(std::string_view section) {
  return profile::GetInt(ConfigFilePath(), section, ini::kNumbers, 0);
}

TestMode ParseTestMode(std::string_view value) {
  // The entry is read into a buffer of 256 characters, then cut at the first lower-case x.
  const std::string entry(value.substr(0, kTestModeValueBuffer - 1));
  // Example: " 800 x 600 " yields the fields "800" and "600" with the spaces removed, giving {800,
  // 600}; an empty field counts as 0.
  auto field = [&entry](int index) {
    std::string text = GetField(entry.c_str(), 'x', index);
    RemoveChar(text, ' ');
    return text.empty() ? 0 : platform::ParseLeadingInt(text);
  };
  return {field(0), field(1)};
}

TestMode ReadTestMode(std::string_view section, int index) {
  // The value is read with the same 256-character buffer that ParseTestMode cuts to, so a value
  // gives the same result whether it is read singly or from a snapshot.
  return ParseTestMode(
      profile::GetString(ConfigFilePath(), section, ModeKey(index), "", kTestModeValueBuffer));
}

std::vector<NumberedTestMode> ReadTestModes(const profile::Snapshot& file,
                                            std::string_view section) {
  const int32_t count = file.GetInt(section, ini::kNumbers, 0);
  std::vector<NumberedTestMode> modes;
  // A zero, negative or missing "NUMBERS" gives no modes, even when MODE_ entries exist.
  if (count <= 0) return modes;
  // Only the entries the file holds are visited; the first of duplicate keys is the one read.
  for (const auto& [key, value] : file.Entries(section)) {
    int index = ModeIndex(key);
    // Keys that are malformed or numbered beyond "NUMBERS" are dropped, so the entries the file
    // holds decide the cost, not the count.
    if (index >= 1 && index <= count) modes.push_back({index, ParseTestMode(value)});
  }
  // The sort by number makes the result independent of the order in which the entries appear in
  // the file.
  std::sort(modes.begin(), modes.end(),
            [](const NumberedTestMode& a, const NumberedTestMode& b) { return a.index < b.index; });
  return modes;
}

void InsertTestModeByArea(platform::StringList& list, std::string text) {
  int64_t area = TestModeArea(text);
  int index = 0;
  while (index < list.Count() && TestModeArea(list.At(index)) <= area) ++index;
  list.Insert(index, std::move(text));
}

void LoadTestModeList(std::string_view section, platform::StringList& list) {
  list.Clear();
  // The file is read once for the whole list; the order comes from area, not from the MODE
  // numbers.
  for (const NumberedTestMode& entry : ReadTestModes(ReadConfigFile(), section)) {
    const TestMode& mode = entry.mode;
    // Zero or negative sizes, including those of unreadable entries, are left out.
    if (mode.width <= 0 || mode.height <= 0) continue;
    std::string text = FormatTestMode(mode);
    // A list item holds at most 19 characters; a resolution whose text is longer is no real
    // one, and cutting it would turn it into another, so it is skipped like an invalid one.
    if (text.size() >= kTestModeTextBuffer) continue;
    InsertTestModeByArea(list, std::move(text));
  }
}

bool SaveTestModeList(profile::Edit& edit, std::string_view section,
                      const platform::StringList& list) {
  std::vector<std::pair<std::string, std::string>> entries;
  entries.reserve(static_cast<size_t>(list.Count()) + 1);
  // The count is written first, then the items renumbered MODE_1 to MODE_<count> in list order;
  // reserve makes room for the count plus one key per item.
  entries.emplace_back(ini::kNumbers, std::to_string(list.Count()));
  for (int i = 0; i < list.Count(); ++i) entries.emplace_back(ModeKey(i + 1), list.At(i));
  return edit.WriteSection(section, entries);
}

bool SaveTestModeList(std::string_view section, const platform::StringList& list) {
  profile::Edit edit;
  if (!edit.Begin(ConfigFilePath())) return false;
  bool ok = SaveTestModeList(edit, section, list);
  // Commit is evaluated first, so it runs even when the section write failed; the && keeps the
  // result false in that case.
  return edit.Commit() && ok;
}

size_t KeyBlockSize(std::string_view section) {
  using platform::EqualsIgnoreCase;
  // Section names are compared without regard to letter case. The three selection and description
  // sections get 1024, TESTFILENAMES 500, and any other section 255.
  if (EqualsIgnoreCase(section, ini::kTestFiles) || EqualsIgnoreCase(section, ini::kNoTestFiles) ||
      EqualsIgnoreCase(section, ini::kTestFileDescriptions))
    return 1024;
  if (EqualsIgnoreCase(section, ini::kTestFileNames)) return 500;
  return 255;  // the installation rule sections
}

std::vector<std::string> SectionKeys(const profile::Snapshot& file, std::string_view section) {
  return file.KeyNames(section, KeyBlockSize(section));
}

std::vector<std::string> SectionKeys(std::string_view section) {
  return SectionKeys(ReadConfigFile(), section);
}

std::string ReadSurfaceDescription(std::string_view surface) {
  // The value is read with the 80-character buffer, so at most 79 characters come back.
  return profile::GetString(ConfigFilePath(), ini::kTestFileDescriptions, surface, "",
                            kSurfaceTextBuffer);
}

std::string ReadTestFileName(std::string_view section, std::string_view surface) {
  return profile::GetString(ConfigFilePath(), section, surface, "", kSurfaceTextBuffer);
}

namespace {

// The descriptions of every surface type, by key folded to lower case, as ReadSurfaceDescription()
// reads them, from one reading of the file.
std::unordered_map<std::string, std::string> SurfaceDescriptions(const profile::Snapshot& file) {
  std::unordered_map<std::string, std::string> descriptions;
  for (auto& [key, value] : file.Entries(ini::kTestFileDescriptions)) {
    // An empty description is skipped, so that key behaves as if it had none, as
    // ReadSurfaceDescription's empty default does.
    if (value.empty()) continue;
    // Cut to 79 characters as the single read would be; emplace keeps the first value when two
    // keys fold to the same text.
    descriptions.emplace(FoldedKey(key), value.substr(0, kSurfaceTextBuffer - 1));
  }
  return descriptions;
}

std::string DescriptionOf(const std::unordered_map<std::string, std::string>& descriptions,
                          std::string_view key) {
  auto it = descriptions.find(FoldedKey(key));
  return it == descriptions.end() ? std::string() : it->second;
}

std::string FindSurfaceKey(const profile::Snapshot& file,
                           const std::unordered_map<std::string, std::string>& descriptions,
                           std::string_view description) {
  // Keys are visited in section order, limited by the section's key block, and the first whose
  // description matches without regard to case wins. An empty description would match the first
  // key that has none.
  for (const std::string& key : SectionKeys(file, ini::kTestFileDescriptions)) {
    if (platform::EqualsIgnoreCase(DescriptionOf(descriptions, key), description)) return key;
  }
  return std::string();
}

}  // namespace

// Unlike LoadTestModeList, the list is not cleared first: descriptions are appended, and keys
// without a description are skipped.
void LoadTestSurfaceList(std::string_view section, platform::StringList& list) {
  const profile::Snapshot file = ReadConfigFile();
  const auto descriptions = SurfaceDescriptions(file);
  for (const std::string& key : SectionKeys(file, section)) {
    std::string description = DescriptionOf(descriptions, key);
    if (!description.empty()) list.Add(std::move(description));
  }
}

std::string FindSurfaceKeyByDescription(const profile::Snapshot& file,
                                        std::string_view description) {
  return FindSurfaceKey(file, SurfaceDescriptions(file), description);
}

std::string FindSurfaceKeyByDescription(std::string_view description) {
  return FindSurfaceKeyByDescription(ReadConfigFile(), description);
}

bool SaveTestSurfaceList(profile::Edit& edit, std::string_view section,
                         const platform::StringList& list) {
  // Descriptions and data file names are taken from the edit's snapshot, not from a fresh reading
  // of the file.
  const profile::Snapshot& file = edit.snapshot();
  const auto descriptions = SurfaceDescriptions(file);
  std::vector<std::pair<std::string, std::string>> entries;
  for (const std::string& description : list.Items()) {
    std::string key = FindSurfaceKey(file, descriptions, description);
    // A description that no key carries is dropped from the section.
    if (key.empty()) continue;
    // The data file name is copied whole: cut to what a list holds it would name another file.
    std::string dataFile = file.GetString(ini::kTestFileNames, key, "", kCopiedValueBuffer);
    // A key with no TESTFILENAMES entry is dropped as well, so each written entry pairs a key with
    // its data file name.
    if (dataFile.empty()) continue;
    entries.emplace_back(std::move(key), std::move(dataFile));
  }
  return edit.WriteSection(section, entries);
}

bool SaveTestSurfaceList(std::string_view section, const platform::StringList& list) {
  profile::Edit edit;
  if (!edit.Begin(ConfigFilePath())) return false;
  bool ok = SaveTestSurfaceList(edit, section, list);
  return edit.Commit() && ok;
}

bool SaveTestSelection(const TestSelection& selection) {
  profile::Edit edit;
  if (!edit.Begin(ConfigFilePath())) return false;
  bool ok = true;
  // Each save is placed before && ok, so every list is still written after an earlier one failed;
  // the four lists reach the file through the single Commit.
  if (selection.testModes) ok = SaveTestModeList(edit, ini::kTestModes, *selection.testModes) && ok;
  if (selection.noTestModes)
    ok = SaveTestModeList(edit, ini::kNoTestModes, *selection.noTestModes) && ok;
  if (selection.testFiles)
    ok = SaveTestSurfaceList(edit, ini::kTestFiles, *selection.testFiles) && ok;
  if (selection.noTestFiles)
    ok = SaveTestSurfaceList(edit, ini::kNoTestFiles, *selection.noTestFiles) && ok;
  return edit.Commit() && ok;
}

int32_t ReadMpegFormatWeight(std::string_view surface) {
  return profile::GetInt(ConfigFilePath(), ini::kMpegFormats, surface, 0);
}

std::string ReadMpegDriverName() {
  // "MPEGDRIVER" serves as both the section and the key.
  return profile::GetString(ConfigFilePath(), ini::kMpegDriver, ini::kMpegDriver,
                            ini::kDefaultMpegDriver, kSettingStringBuffer);
}

std::string ReadMpegPlayer() {
  return profile::GetString(ConfigFilePath(), ini::kVidprobe, ini::kMpegPlayer, "",
                            kConfigPathBuffer);
}

std::string ReadRuleValue(std::string_view section, std::string_view key) {
  return ReadRuleValue(ReadConfigFile(), section, key);
}

std::string ReadRuleValue(const profile::Snapshot& file, std::string_view section,
                          std::string_view key) {
  return file.GetString(section, key, "", kRuleValueBuffer);
}

int32_t ReadNumberOfTestDraws() {
  int32_t n = GetSettingInt(settings::kBenchmark, settings::kNumberOfTestDraws, 100);
  // A stored 0 or negative number gives one draw.
  return n < 1 ? 1 : n;
}

std::string ReadTestFilePath() {
  std::string path;
  GetSettingString(settings::kOptions, settings::kTestFilePath, &path, kSettingStringBuffer, "");
  return path;
}

std::string DeliveredMpegFile() {
  std::string path = platform::ProgramDirectory() + "/" + kDeliveredMpegFile;
  // A path of 150 characters or more gives the empty text, because the setting's buffer holds only
  // 149.
  return path.size() < kSettingStringBuffer ? path : std::string();
}

std::string ReadMpegFile() {
  std::string path;
  const std::string delivered = DeliveredMpegFile();
  // The delivered path is only the default; a stored value, even an empty one, is returned as it
  // is.
  GetSettingString(settings::kVidprobe, settings::kMpegFile, &path, kSettingStringBuffer,
                   delivered.c_str());
  return path;
}

int32_t ReadInOutputWindow() {
  return GetSettingInt(settings::kVidprobe, settings::kInOutputWindow, 0);
}

int32_t ReadErrorLevel() {
  return GetSettingInt(settings::kVidprobe, settings::kErrorLevel, 2);
}

void WriteErrorLevel(int32_t level) {
  SetSettingInt(settings::kVidprobe, settings::kErrorLevel, level);
}

std::string TestPictureDirectory() {
  std::string folder = ReadTestFilePath();
  // A relative "TESTFILEPATH" is returned as it is; only an empty one falls back to the program's
  // PICTURES folder.
  if (folder.empty()) folder = JoinPath(platform::ProgramDirectory(), kDeliveredPictureFolder);
  return folder;
}

std::string TestPicturePath(std::string_view dataFileName) {
  std::string path(dataFileName);
  PrefixDirectory(path, TestPictureDirectory());
  return path;
}

bool ReadWindowPosition(std::string_view section, WindowRect* rect) {
  uint8_t bytes[16];
  size_t size = sizeof(bytes);
  // A value of any other size is refused, so a short or long blob never fills part of the
  // rectangle.
  if (!GetSettingBinary(section, settings::kWindow, bytes, &size) || size != sizeof(bytes))
    return false;
  int32_t values[4];
  for (int v = 0; v < 4; ++v) {
    uint32_t n = 0;
    // Bytes are taken from the fourth down to the first of each group, so the first byte is the
    // least significant. Example: 10 00 00 00 gives 16, and FF FF FF FF gives -1 through the cast.
    for (int b = 3; b >= 0; --b) n = (n << 8) | bytes[v * 4 + b];
    values[v] = static_cast<int32_t>(n);
  }
  *rect = {values[0], values[1], values[2], values[3]};
  return true;
}

std::array<uint8_t, 16> WindowPositionBytes(const WindowRect& rect) {
  const int32_t values[4] = {rect.left, rect.top, rect.right, rect.bottom};
  std::array<uint8_t, 16> bytes;
  for (int v = 0; v < 4; ++v)
    for (int b = 0; b < 4; ++b)
      bytes[v * 4 + b] = static_cast<uint8_t>(static_cast<uint32_t>(values[v]) >> (8 * b));
  return bytes;
}

bool SaveWindowPosition(std::string_view section, const WindowRect& rect) {
  const std::array<uint8_t, 16> bytes = WindowPositionBytes(rect);
  // Only a return value of exactly 1 counts as success.
  return SetSettingBinary(section, settings::kWindow, bytes.data(), bytes.size()) == 1;
}

}  // namespace common
