/*
 * Registry-backed settings stored under SOFTWARE\company\product\version\section. The three names
 * live in one function-local static set by InitSettingsKey, and every path is built from it, so
 * InitSettingsKey must run before any setting is read or written. The key helpers read and write
 * typed values through an already open key. The Get/SetSetting functions open the section's key
 * for each call, with read access for reads and write access for writes. SettingsBatch queues
 * writes with resolved key paths, and Commit hands them all to reg::SetValues in one call.
 */
#include "common/settings.h"

#include <cstring>
#include <vector>

#include "platform/text.h"

namespace common {
namespace reg = platform::registry;

namespace {

// Empty strings until InitSettingsKey assigns all three.
struct SettingsNames {
  std::string company;
  std::string product;
  std::string version;
};

SettingsNames& Names() {
  static SettingsNames names;
  return names;
}

// Longest key path in characters; FitToBuffer gets one more for the terminator.
constexpr size_t kMaxKeyPath = 151;

// An empty path returns null without a registry call, and create selects write access instead of
// read. Any open error gives null, which the read and write helpers treat as failure.
KeyPtr Open(std::string_view path, bool create) {
  if (path.empty()) return nullptr;
  KeyPtr key;
  if (reg::OpenKey(path, create ? reg::Access::Write : reg::Access::Read, &key) !=
      reg::kErrorSuccess)
    return nullptr;
  return key;
}

}  // namespace

void InitSettingsKey(std::string_view company, std::string_view product, std::string_view version) {
  Names() = {std::string(company), std::string(product), std::string(version)};
}

const std::string& SettingsProductName() {
  return Names().product;
}

// With company "C", product "P", version "1.0" and section "Video\", the result is
// "SOFTWARE\C\P\1.0\Video". An empty company collapses "SOFTWARE\\P" to "SOFTWARE\P".
std::string SettingsKeyPath(std::string_view section) {
  const SettingsNames& n = Names();
  std::string path = "SOFTWARE\\" + n.company + "\\" + n.product + "\\" + n.version + "\\";
  path += section;
  // Reduce each run of backslashes to one, from the second character on.
  for (size_t i = 1; i < path.size();) {
    if (path[i] == '\\' && path[i - 1] == '\\') {
      path.erase(i, 1);
    } else {
      ++i;
    }
  }
  // After runs are collapsed at most one trailing backslash remains, so an empty section names the
  // version key itself.
  if (!path.empty() && path.back() == '\\') path.pop_back();
  return platform::FitToBuffer(path, kMaxKeyPath + 1);
}

KeyPtr OpenSettingsKey(std::string_view section, bool create) {
  return Open(SettingsKeyPath(section), create);
}

KeyPtr OpenMachineKey(std::string_view path, bool create) {
  return Open(path, create);
}

// Only a REG_DWORD of exactly 4 bytes is accepted. Its bytes are little-endian, so 01 00 00 00
// gives 1 and FF FF FF FF gives -1. Anything else gives the default.
int32_t ReadKeyDword(const Key* key, std::string_view name, int32_t defaultValue) {
  reg::Value value;
  if (key == nullptr || reg::QueryValue(key, name, &value) != reg::kErrorSuccess ||
      value.type != reg::kRegDword || value.data.size() != 4)
    return defaultValue;
  uint32_t number = 0;
  for (int i = 3; i >= 0; --i) number = (number << 8) | value.data[static_cast<size_t>(i)];
  return static_cast<int32_t>(number);
}

// *size is the buffer's capacity on entry and the byte count on success. A value larger than the
// capacity returns 0 with buffer and *size unchanged.
int ReadKeyBinary(const Key* key, std::string_view name, void* buffer, size_t* size) {
  reg::Value value;
  if (key == nullptr || size == nullptr ||
      reg::QueryValue(key, name, &value) != reg::kErrorSuccess || value.type != reg::kRegBinary ||
      value.data.size() > *size)
    return 0;
  if (!value.data.empty()) std::memcpy(buffer, value.data.data(), value.data.size());
  *size = value.data.size();
  return 1;
}

// The text is cut at its first zero byte. A bufferSize of 0 always falls through to the default.
void ReadKeyString(const Key* key, std::string_view name, std::string* buffer, size_t bufferSize,
                   const char* defaultValue) {
  if (buffer == nullptr) return;
  reg::Value value;
  if (key != nullptr && reg::QueryValue(key, name, &value) == reg::kErrorSuccess &&
      value.type == reg::kRegSz) {
    std::string text(value.data.begin(), value.data.end());
    text = text.substr(0, text.find('\0'));
    // A text that does not fit the caller's buffer is a failed read, as on the original
    // platform: the caller gets its default, never a cut path.
    if (bufferSize > 0 && text.size() <= bufferSize - 1) {
      *buffer = std::move(text);
      return;
    }
  }
  // With no default, any failed read leaves the buffer empty.
  buffer->clear();
  if (defaultValue != nullptr) *buffer = platform::FitToBuffer(defaultValue, bufferSize);
}

int WriteKeyDword(const Key* key, std::string_view name, int32_t number) {
  // Stored little-endian, the same layout ReadKeyDword decodes. The result is 1 only when the key
  // is open and the write succeeded.
  uint32_t n = static_cast<uint32_t>(number);
  const uint8_t bytes[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                            static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)};
  return key != nullptr && reg::SetValue(key, name, reg::kRegDword, bytes) == reg::kErrorSuccess;
}

int WriteKeyString(const Key* key, std::string_view name, std::string_view text) {
  // The value's data is the text's own text.size() bytes.
  auto bytes = reinterpret_cast<const uint8_t*>(text.data());
  return key != nullptr &&
         reg::SetValue(key, name, reg::kRegSz, {bytes, text.size()}) == reg::kErrorSuccess;
}

int WriteKeyBinary(const Key* key, std::string_view name, const void* data, size_t size) {
  auto bytes = static_cast<const uint8_t*>(data);
  return key != nullptr &&
         reg::SetValue(key, name, reg::kRegBinary, {bytes, size}) == reg::kErrorSuccess;
}

// A section key that cannot be opened gives a null key, which ReadKeyDword turns into the default.
int32_t GetSettingInt(std::string_view section, std::string_view name, int32_t defaultValue) {
  KeyPtr key = OpenSettingsKey(section, false);
  return ReadKeyDword(key.get(), name, defaultValue);
}

int GetSettingBinary(std::string_view section, std::string_view name, void* buffer, size_t* size) {
  KeyPtr key = OpenSettingsKey(section, false);
  return ReadKeyBinary(key.get(), name, buffer, size);
}

void GetSettingString(std::string_view section, std::string_view name, std::string* buffer,
                      size_t bufferSize, const char* defaultValue) {
  if (buffer == nullptr) return;
  KeyPtr key = OpenSettingsKey(section, false);
  ReadKeyString(key.get(), name, buffer, bufferSize, defaultValue);
}

// The key is opened with write access; failing to open it returns 0.
int SetSettingInt(std::string_view section, std::string_view name, int32_t number) {
  KeyPtr key = OpenSettingsKey(section, true);
  return WriteKeyDword(key.get(), name, number);
}

int SetSettingString(std::string_view section, std::string_view name, std::string_view text) {
  KeyPtr key = OpenSettingsKey(section, true);
  return WriteKeyString(key.get(), name, text);
}

int SetSettingBinary(std::string_view section, std::string_view name, const void* data,
                     size_t size) {
  KeyPtr key = OpenSettingsKey(section, true);
  return WriteKeyBinary(key.get(), name, data, size);
}

// The section is turned into a full key path when queued, so a later InitSettingsKey does not
// change writes already in the batch.
void SettingsBatch::SetInt(std::string_view section, std::string_view name, int32_t number) {
  SetKeyInt(SettingsKeyPath(section), name, number);
}

void SettingsBatch::SetString(std::string_view section, std::string_view name,
                              std::string_view text) {
  SetKeyString(SettingsKeyPath(section), name, text);
}

// Same little-endian layout as WriteKeyDword.
void SettingsBatch::SetKeyInt(std::string_view keyPath, std::string_view name, int32_t number) {
  const uint32_t n = static_cast<uint32_t>(number);
  writes_.push_back({std::string(keyPath),
                     std::string(name),
                     reg::kRegDword,
                     {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                      static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)}});
}

void SettingsBatch::SetKeyString(std::string_view keyPath, std::string_view name,
                                 std::string_view text) {
  writes_.push_back(
      {std::string(keyPath), std::string(name), reg::kRegSz, {text.begin(), text.end()}});
}

void SettingsBatch::SetBinary(std::string_view section, std::string_view name, const void* data,
                              size_t size) {
  auto bytes = static_cast<const uint8_t*>(data);
  // The bytes are copied into the queue now, so the caller's buffer may be released before Commit.
  writes_.push_back(
      {SettingsKeyPath(section), std::string(name), reg::kRegBinary, {bytes, bytes + size}});
}

// The queue is moved out and cleared before the registry call, so the batch is empty afterwards
// whether SetValues succeeds or fails. An empty batch returns 1 without touching the registry.
int SettingsBatch::Commit() {
  std::vector<reg::ValueWrite> writes = std::move(writes_);
  writes_.clear();
  if (writes.empty()) return 1;
  return reg::SetValues(writes) == reg::kErrorSuccess ? 1 : 0;
}

}  // namespace common
