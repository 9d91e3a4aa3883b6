/*
 * Reads and writes the program's configuration file through the platform profile calls, all
 * against one process-wide path that SetConfigFilePath stores and every reader takes from
 * ConfigFilePath at the moment of the call. Test modes live in a section as a count plus numbered
 * keys from 1, each holding a width and a height; loading drops invalid or overlong modes and
 * keeps the list ordered by area, and saving rewrites the count and keys in the list's order.
 * Surface lists are stored by key: descriptions are matched back to keys in the descriptions
 * section, and each key's data file name is copied over whole. The other readers each wrap one
 * profile or settings lookup with a default, and window positions travel as 16 little-endian
 * bytes.
 */
#include "app/config_file.h"

#include <cctype>
#include <cstdio>

#include "app/path_ops.h"
#include "app/profile_fields.h"
#include "app/settings.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace app {
namespace profile = platform::profile;

namespace {

// The path is a function-local static, built on its first call, so it exists whenever any caller
// reaches it, including code that runs during another file's static initialization.
std::string& ConfigPath() {
  static std::string path;
  return path;
}

// Values that are only copied from one section to another are not cut to a list's limits.
constexpr size_t kCopiedValueBuffer = 4096;

// Key names come from ini::kModeKeyFormat with the 1-based index that LoadTestModeList and
// SaveTestModeList both use; snprintf cuts any longer result to 31 characters.
std::string ModeKey(int index) {
  char key[32];
  std::snprintf(key, sizeof(key), ini::kModeKeyFormat, index);
  return key;
}

// "%d" as the C library reads it: blanks skipped, an optional sign, at least one digit.
bool ScanInt(std::string_view text, size_t* pos, int64_t* value) {
  // The scan starts at *pos and writes *pos and *value only on success, so a failed scan leaves
  // the caller's position where it was.
  size_t i = *pos;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  // A sign counts only directly before the digits: "- 5" fails, because blanks are skipped before
  // the sign and not after it.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  size_t digits = i;
  int64_t number = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    // Once the number reaches 2^32, further digits are still consumed but no longer added, so it
    // cannot overflow: "99999999999" stops growing at 9999999999, which the clamp below turns into
    // 2147483647.
    if (number < (int64_t{1} << 32)) number = number * 10 + (text[i] - '0');
    ++i;
  }
  // Text with no digit after the blanks and sign, such as "x" or a lone "+", is a failure.
  if (i == digits) return false;
  // Clamped to 32 bits, as the conversion into an int keeps it.
  if (number > 0x7FFFFFFF) number = negative ? 0x80000000LL : 0x7FFFFFFF;
  *value = negative ? -number : number;
  *pos = i;
  return true;
}

}  // namespace

const std::string& ConfigFilePath() {
  return ConfigPath();
}
void SetConfigFilePath(std::string path) {
  ConfigPath() = std::move(path);
}

// The text the list shows and TestModeArea parses; for example {640, 480} gives "640 x 480".
std::string FormatTestMode(const TestMode& mode) {
  char text[32];
  std::snprintf(text, sizeof(text), "%d x %d", mode.width, mode.height);
  return text;
}

// Parses "W x H" with blanks allowed before the lowercase x and before H, and returns W times H:
// "640 x 480" gives 307200 and "800x600" gives 480000. Text that fails to parse has area 0 and
// sorts before every positive area. Both factors are clamped to 32 bits, so the product fits in
// 64.
int64_t TestModeArea(std::string_view text) {
  int64_t width = 0, height = 0;
  size_t pos = 0;
  if (!ScanInt(text, &pos, &width)) return 0;
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  if (pos >= text.size() || text[pos] != 'x') return 0;
  ++pos;
  if (!ScanInt(text, &pos, &height)) return 0;
  return width * height;
}

// The count sits under ini::kNumbers with 0 as default; a count of 0 or less leaves the loaded
// list empty.
int32_t ReadTestModeCount(std::string_view section) {
  return profile::GetInt(ConfigFilePath(), section, ini::kNumbers, 0);
}

// Both sides come from the same numbered key: ReadProfileIntField is asked for field 0 and field 1
// with 'x' as separator and 0 as default, and LoadTestModeList drops any mode with a side of 0 or
// less.
TestMode ReadTestMode(std::string_view section, int index) {
  std::string key = ModeKey(index);
  return {ReadProfileIntField(section, key, 0, 0, 'x', ConfigFilePath()),
          ReadProfileIntField(section, key, 1, 0, 'x', ConfigFilePath())};
}

// Finds the first item whose area is greater than the new one's and inserts before it, so equal
// areas keep the order they arrived in: "720 x 480" (345600) inserted into ["640 x 480", "800 x
// 600"] lands at index 1. Each step parses the stored text again.
void InsertTestModeByArea(platform::StringList& list, std::string text) {
  int64_t area = TestModeArea(text);
  int index = 0;
  while (index < list.Count() && TestModeArea(list.At(index)) <= area) ++index;
  list.Insert(index, std::move(text));
}

void LoadTestModeList(std::string_view section, platform::StringList& list) {
  // The list is cleared first, so a load replaces what it held instead of adding to it.
  list.Clear();
  int32_t count = ReadTestModeCount(section);
  for (int32_t i = 1; i <= count; ++i) {
    TestMode mode = ReadTestMode(section, i);
    if (mode.width <= 0 || mode.height <= 0) continue;
    std::string text = FormatTestMode(mode);
    // A list item holds at most 19 characters; a resolution whose text is longer is no real
    // one, and cutting it would turn it into another, so it is skipped like an invalid one.
    if (text.size() >= kTestModeTextBuffer) continue;
    InsertTestModeByArea(list, std::move(text));
  }
}

bool SaveTestModeList(std::string_view section, const platform::StringList& list) {
  const std::string& file = ConfigFilePath();
  // The write with neither key nor value comes before the count and the numbered keys. Each write
  // sits left of && ok, so every later write is still attempted after one fails, and the result is
  // false if any of them failed.
  bool ok = profile::WriteString(file, section, std::nullopt, std::nullopt);
  ok = WriteProfileInt(section, ini::kNumbers, list.Count(), file) && ok;
  for (int i = 0; i < list.Count(); ++i)
    ok = profile::WriteString(file, section, ModeKey(i + 1), list.At(i)) && ok;
  return ok;
}

// The block size for KeyNames in each section, chosen by a case-insensitive match of the section
// name.
size_t KeyBlockSize(std::string_view section) {
  using platform::EqualsIgnoreCase;
  if (EqualsIgnoreCase(section, ini::kTestFiles) || EqualsIgnoreCase(section, ini::kNoTestFiles) ||
      EqualsIgnoreCase(section, ini::kTestFileDescriptions))
    return 1024;
  if (EqualsIgnoreCase(section, ini::kTestFileNames)) return 500;
  return 255;  // the installation rule sections
}

std::vector<std::string> SectionKeys(std::string_view section) {
  return profile::KeyNames(ConfigFilePath(), section, KeyBlockSize(section));
}

std::string ReadSurfaceDescription(std::string_view surface) {
  return profile::GetString(ConfigFilePath(), ini::kTestFileDescriptions, surface, "",
                            kSurfaceTextBuffer);
}

std::string ReadTestFileName(std::string_view section, std::string_view surface) {
  return profile::GetString(ConfigFilePath(), section, surface, "", kSurfaceTextBuffer);
}

// Appends without clearing the list; a key whose description reads empty adds nothing, and items
// follow the order of SectionKeys.
void LoadTestSurfaceList(std::string_view section, platform::StringList& list) {
  for (const std::string& key : SectionKeys(section)) {
    std::string description = ReadSurfaceDescription(key);
    if (!description.empty()) list.Add(std::move(description));
  }
}

// Returns the first key of the descriptions section whose description matches case-insensitively,
// or an empty string when none does; the key list is read afresh on every call.
std::string FindSurfaceKeyByDescription(std::string_view description) {
  for (const std::string& key : SectionKeys(ini::kTestFileDescriptions)) {
    if (platform::EqualsIgnoreCase(ReadSurfaceDescription(key), description)) return key;
  }
  return std::string();
}

bool SaveTestSurfaceList(std::string_view section, const platform::StringList& list) {
  const std::string& file = ConfigFilePath();
  // The same section-wide write as in SaveTestModeList; a description with no key, or a key with
  // no data file name, is left out of the saved section without counting as a failure.
  bool ok = profile::WriteString(file, section, std::nullopt, std::nullopt);
  for (const std::string& description : list.Items()) {
    std::string key = FindSurfaceKeyByDescription(description);
    if (key.empty()) continue;
    // The data file name is copied whole: cut to what a list holds it would name another file.
    std::string dataFile =
        profile::GetString(file, ini::kTestFileNames, key, "", kCopiedValueBuffer);
    if (dataFile.empty()) continue;
    ok = profile::WriteString(file, section, key, dataFile) && ok;
  }
  return ok;
}

// A surface's weight in the MPEG formats section, 0 by default.
int32_t ReadMpegFormatWeight(std::string_view surface) {
  return profile::GetInt(ConfigFilePath(), ini::kMpegFormats, surface, 0);
}

// Section and key share the name ini::kMpegDriver, with ini::kDefaultMpegDriver as the default.
std::string ReadMpegDriverName() {
  return profile::GetString(ConfigFilePath(), ini::kMpegDriver, ini::kMpegDriver,
                            ini::kDefaultMpegDriver, kSettingStringBuffer);
}

std::string ReadMpegPlayer() {
  return profile::GetString(ConfigFilePath(), ini::kVidprobe, ini::kMpegPlayer, "",
                            kConfigPathBuffer);
}

std::string ReadRuleValue(std::string_view section, std::string_view key) {
  return profile::GetString(ConfigFilePath(), section, key, "", kRuleValueBuffer);
}

int32_t ReadNumberOfTestDraws() {
  int32_t n = GetSettingInt(settings::kBenchmark, settings::kNumberOfTestDraws, 100);
  // Any stored value below 1, such as 0 or -5, becomes 1; the default is 100.
  return n < 1 ? 1 : n;
}

std::string ReadTestFilePath() {
  std::string path;
  GetSettingString(settings::kOptions, settings::kTestFilePath, &path, kSettingStringBuffer, "");
  return path;
}

std::string ReadMpegFile() {
  std::string path;
  GetSettingString(settings::kVidprobe, settings::kMpegFile, &path, kSettingStringBuffer, "");
  return path;
}

int32_t ReadInOutputWindow() {
  return GetSettingInt(settings::kVidprobe, settings::kInOutputWindow, 0);
}

int32_t ReadErrorLevel() {
  return GetSettingInt(settings::kVidprobe, settings::kErrorLevel, 2);
}

// The data file name is handed to PrefixDirectory together with the test file path from the
// settings.
std::string TestPicturePath(std::string_view dataFileName) {
  std::string path(dataFileName);
  PrefixDirectory(path, ReadTestFilePath());
  return path;
}

bool ReadWindowPosition(std::string_view section, WindowRect* rect) {
  uint8_t bytes[16];
  size_t size = sizeof(bytes);
  // Only a stored value of exactly 16 bytes is accepted; on failure *rect is left as it was.
  if (!GetSettingBinary(section, settings::kWindow, bytes, &size) || size != sizeof(bytes))
    return false;
  int32_t values[4];
  for (int v = 0; v < 4; ++v) {
    uint32_t n = 0;
    // Each 4-byte group is little-endian, byte 0 lowest: 10 00 00 00 gives 16, and FF FF FF FF
    // gives -1 after the cast.
    for (int b = 3; b >= 0; --b) n = (n << 8) | bytes[v * 4 + b];
    values[v] = static_cast<int32_t>(n);
  }
  *rect = {values[0], values[1], values[2], values[3]};
  return true;
}

bool SaveWindowPosition(std::string_view section, const WindowRect& rect) {
  const int32_t values[4] = {rect.left, rect.top, rect.right, rect.bottom};
  uint8_t bytes[16];
  for (int v = 0; v < 4; ++v)
    for (int b = 0; b < 4; ++b)
      bytes[v * 4 + b] = static_cast<uint8_t>(static_cast<uint32_t>(values[v]) >> (8 * b));
  // Success means a return of exactly 1 from SetSettingBinary.
  return SetSettingBinary(section, settings::kWindow, bytes, sizeof(bytes)) == 1;
}

}  // namespace app
