// The settings key in the registry: HKEY_LOCAL_MACHINE\SOFTWARE\<company>\<product>\<version>,
// one sub-key per section, and the typed value reads and writes everything else builds on.
// Reads never create keys and give their default on any failure; writes create the key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace common {

using platform::registry::Key;
using platform::registry::KeyPtr;

// Stores the three names of the settings key (once, at start-up).
void InitSettingsKey(std::string_view company, std::string_view product, std::string_view version);
// The product name of the settings key ("Vidprobe"); empty before InitSettingsKey.
const std::string& SettingsProductName();

// The key path of a section: "SOFTWARE\company\product\version\section", doubled backslashes
// reduced to one and one trailing backslash dropped; at most 151 characters.
std::string SettingsKeyPath(std::string_view section);

// create false: opens an existing key for reading; true: opens or creates it for writing.
KeyPtr OpenSettingsKey(std::string_view section, bool create);
KeyPtr OpenMachineKey(std::string_view path, bool create);

// The stored number, or the default when the value is missing or not a REG_DWORD.
int32_t ReadKeyDword(const Key* key, std::string_view name, int32_t defaultValue);
// 1 when the value is a REG_BINARY of at most *size bytes: they are copied to buffer and *size
// becomes their number. Otherwise 0.
int ReadKeyBinary(const Key* key, std::string_view name, void* buffer, size_t* size);
// The REG_SZ text when it fits a buffer of bufferSize characters with its terminating zero;
// otherwise the default (cut to fit), or the empty text without a default.
void ReadKeyString(const Key* key, std::string_view name, std::string* buffer, size_t bufferSize,
                   const char* defaultValue);

int WriteKeyDword(const Key* key, std::string_view name, int32_t number);
int WriteKeyString(const Key* key, std::string_view name, std::string_view text);
int WriteKeyBinary(const Key* key, std::string_view name, const void* data, size_t size);

int32_t GetSettingInt(std::string_view section, std::string_view name, int32_t defaultValue);
int GetSettingBinary(std::string_view section, std::string_view name, void* buffer, size_t* size);
void GetSettingString(std::string_view section, std::string_view name, std::string* buffer,
                      size_t bufferSize, const char* defaultValue);
int SetSettingInt(std::string_view section, std::string_view name, int32_t number);
int SetSettingString(std::string_view section, std::string_view name, std::string_view text);
int SetSettingBinary(std::string_view section, std::string_view name, const void* data,
                     size_t size);

// Several settings written as one change of the registry: a user action that stores several
// values stores all of them or, when the registry cannot be written, none.
class SettingsBatch {
 public:
  void SetInt(std::string_view section, std::string_view name, int32_t number);
  void SetString(std::string_view section, std::string_view name, std::string_view text);
  void SetBinary(std::string_view section, std::string_view name, const void* data, size_t size);
  // Values of a key outside the settings key (a path below HKEY_LOCAL_MACHINE).
  void SetKeyInt(std::string_view keyPath, std::string_view name, int32_t number);
  void SetKeyString(std::string_view keyPath, std::string_view name, std::string_view text);
  // 1 when every value was stored, 0 when none was.
  int Commit();

 private:
  std::vector<platform::registry::ValueWrite> writes_;
};

}  // namespace common
