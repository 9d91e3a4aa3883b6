// The registry: typed values in keys under HKEY_LOCAL_MACHINE, kept in an SQLite database in the
// machine root (RegistryFile()). Key and value names match without regard to letter case.
//
// One database connection per process, opened on first use and reopened when the machine root
// changes. Every write is one transaction; a busy database is waited for, so two processes
// reading and writing at once lose nothing. No operation throws: failures are the Windows error
// numbers below.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

// Value types, with the published numbers.
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;

// Results, with the published Windows error numbers.
inline constexpr long kErrorSuccess = 0;
inline constexpr long kErrorFileNotFound = 2;   // no such key or value
inline constexpr long kErrorAccessDenied = 5;   // write through a key opened for reading
inline constexpr long kErrorInvalidHandle = 6;  // no key given, or the key has been deleted
inline constexpr long kErrorInvalidParameter = 87;
inline constexpr long kErrorMoreData = 234;     // the caller's buffer is too small
inline constexpr long kErrorRegistryIo = 1016;  // the database cannot be opened or written

enum class Access { Read, Write };

struct Value {
  std::string name;  // as stored; the key's default value has the empty name
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

// An open key. It names the key by its id in the database; it does not hold a lock.
class Key {
 public:
  Key(int64_t id, std::string path, Access access)
      : id_(id), path_(std::move(path)), access_(access) {}
  int64_t id() const { return id_; }
  const std::string& path() const { return path_; }  // as it was opened, "\" separated
  Access access() const { return access_; }

 private:
  int64_t id_;
  std::string path_;
  Access access_;
};
using KeyPtr = std::unique_ptr<Key>;

// Opens the key at path (below HKEY_LOCAL_MACHINE, components separated by "\"; empty components
// are ignored). Access::Read never creates anything; Access::Write creates the key and its
// parents when missing.
long OpenKey(std::string_view path, Access access, KeyPtr* out);

long QueryValue(const Key* key, std::string_view name, Value* out);
long SetValue(const Key* key, std::string_view name, uint32_t type, std::span<const uint8_t> data);
long DeleteValue(const Key* key, std::string_view name);

// One value for SetValues(): the key at keyPath (as OpenKey() takes it; created when missing),
// the value's name, type and data as SetValue() takes them.
struct ValueWrite {
  std::string keyPath;
  std::string name;
  uint32_t type = 0;
  std::vector<uint8_t> data;
};
// Sets several values in one transaction: either all of them are stored or, on a failure, none.
long SetValues(std::span<const ValueWrite> writes);

// Deletes the key at path with all its sub-keys and values.
long DeleteKeyTree(std::string_view path);

// The direct sub-keys' names and the values of a key, in name order.
long EnumSubKeys(const Key* key, std::vector<std::string>* names);
long EnumValues(const Key* key, std::vector<Value>* values);

// Creates the registry database of the selected machine root with its tables if it does not
// exist yet (machine provisioning). Opening a key never creates a missing database for reading.
long CreateDatabase();

// Closes this process's connection (it is opened again on the next use).
void CloseDatabase();

// Why the last call of this thread failed, in words for the user (single-byte text, as the
// program's other texts), when its error number alone does not say it: mostly for
// kErrorRegistryIo, e.g. "it is read-only (Read-only file system)". Empty after a call that
// succeeded.
std::string LastErrorText();

}  // namespace platform::registry
