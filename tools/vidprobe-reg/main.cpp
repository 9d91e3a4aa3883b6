// vidprobe-reg: query, set, delete and export values in the registry of a Vidprobe machine root
// (the one VIDPROBE_ROOT selects). See docs/registry.md.
//
// The program keeps its texts in Windows-1252; the terminal speaks UTF-8. Key and value names
// and REG_SZ data are converted on the way in and out.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/encoding.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace reg = platform::registry;

namespace {

// Exit statuses as the usage text lists them; each command function returns one of these for main.
constexpr int kExitDone = 0;
constexpr int kExitNotFound = 1;
constexpr int kExitUsage = 2;
constexpr int kExitIo = 3;

// Shown at the head of every displayed key path and accepted (with "HKLM") as the first component
// of a key argument.
constexpr std::string_view kHive = "HKEY_LOCAL_MACHINE";

constexpr const char* kUsage =
    "usage: vidprobe-reg query KEY [NAME]\n"
    "       vidprobe-reg set KEY NAME (--sz TEXT | --dword N | --binary HEX)\n"
    "       vidprobe-reg delete KEY [NAME]\n"
    "       vidprobe-reg export [KEY]\n"
    "       vidprobe-reg --help\n"
    "\n"
    "Works on the registry of the machine root that VIDPROBE_ROOT selects\n"
    "(default $XDG_DATA_HOME/vidprobe/machine).\n"
    "\n"
    "KEY    a key below HKEY_LOCAL_MACHINE, components separated by backslashes, e.g.\n"
    "       'HKLM\\SOFTWARE\\TAVO\\Vidprobe\\2'; the hive (HKEY_LOCAL_MACHINE or HKLM) may be\n"
    "       left out. Names are matched without regard to letter case.\n"
    "NAME   a value name; \"\" is the key's default value.\n"
    "\n"
    "query   prints NAME<TAB>TYPE<TAB>DATA for the value, or for every value of the key in\n"
    "        name order. TYPE is REG_SZ, REG_DWORD or REG_BINARY; DATA is the text, the\n"
    "        unsigned decimal number, or the bytes as lower-case hex digits.\n"
    "set     creates the key (and its parents) when missing and writes the value:\n"
    "        --sz TEXT, --dword N (decimal or 0x hex, 0 to 4294967295),\n"
    "        --binary HEX (an even number of hex digits, may be empty).\n"
    "delete  deletes the value, or without NAME the key with all its sub-keys.\n"
    "export  prints the key (default: the whole hive) and all keys below it.\n"
    "\n"
    "Exit status: 0 done, 1 key or value not found, 2 bad usage,\n"
    "             3 the registry database cannot be opened, read or written (the reason\n"
    "               is given: read-only, not a registry, ...).\n";

// The bytes are written as given, with no newline added.
void Print(std::string_view text) {
  fwrite(text.data(), 1, text.size(), stdout);
}

void Error(std::string_view message) {
  std::string line = "vidprobe-reg: " + std::string(message) + "\n";
  fwrite(line.data(), 1, line.size(), stderr);
}

// Returns the usage status, so callers can return its result directly.
int UsageError(std::string_view message) {
  Error(message);
  fputs("Try 'vidprobe-reg --help'.\n", stderr);
  return kExitUsage;
}

// Text shorter than the prefix never matches.
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         platform::EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// A key argument: the path below the hive in the program's code page, split into components.
struct KeyArg {
  std::vector<std::string> parts;

  // Example: parts {"SOFTWARE", "TAVO"} give "SOFTWARE\TAVO"; no parts give "", the hive itself.
  std::string Path() const {
    std::string path;
    for (const std::string& part : parts) {
      if (!path.empty()) path += '\\';
      path += part;
    }
    return path;
  }
};

// Each stored part is turned back into UTF-8: {"SOFTWARE"} gives "HKEY_LOCAL_MACHINE\SOFTWARE".
std::string DisplayPath(const std::vector<std::string>& parts) {
  std::string text(kHive);
  for (const std::string& part : parts) text += "\\" + platform::AnsiToUtf8(part);
  return text;
}

// Splits KEY at backslashes (empty components are dropped) and takes off the hive.
bool ParseKey(std::string_view text, KeyArg* key, std::string* error) {
  std::string ansi = platform::Utf8ToAnsi(text);
  size_t i = 0;
  // The "<=" takes the component after the last backslash. Example: "HKLM\\SOFTWARE\" gives
  // {"HKLM", "SOFTWARE"}. An empty argument gives no parts.
  while (i <= ansi.size()) {
    size_t end = ansi.find('\\', i);
    if (end == std::string::npos) end = ansi.size();
    if (end > i) key->parts.push_back(ansi.substr(i, end - i));
    i = end + 1;
  }
  // No components means the hive itself.
  if (key->parts.empty()) return true;
  const std::string& first = key->parts.front();
  // Only the first component is looked at. A key written without a hive, such as "SOFTWARE\X", is
  // kept as a path below HKEY_LOCAL_MACHINE.
  if (platform::EqualsIgnoreCase(first, kHive) || platform::EqualsIgnoreCase(first, "HKLM")) {
    key->parts.erase(key->parts.begin());
    return true;
  }
  // Any other "HKEY_" name or short hive name is refused rather than taken as a sub-key of
  // HKEY_LOCAL_MACHINE.
  bool otherHive = StartsWithIgnoreCase(first, "HKEY_");
  for (std::string_view other : {"HKCU", "HKCR", "HKU", "HKCC"})
    otherHive = otherHive || platform::EqualsIgnoreCase(first, other);
  if (otherHive) {
    *error = "only the hive HKEY_LOCAL_MACHINE is kept, not " + platform::AnsiToUtf8(first);
    return false;
  }
  return true;
}

// A number of 32 bits: decimal, or hex after "0x".
bool ParseDword(std::string_view text, uint32_t* out) {
  int base = 10;
  // The hex prefix needs a digit after it; "0x" alone stays decimal and fails on the "x".
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return false;
  uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    // Checked after every digit; the 64-bit value stays below 0xFFFFFFFF * 16 + 15, so it cannot
    // wrap. Example: "4294967296" fails on its last digit.
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (value > 0xFFFFFFFFu) return false;
  }
  *out = static_cast<uint32_t>(value);
  return true;
}

// -1 marks a character that is not a hex digit.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHex(std::string_view text, std::vector<uint8_t>* out) {
  // An odd count is refused; "" gives no bytes and succeeds. Bytes are appended to *out, which is
  // not cleared.
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = HexDigit(text[i]);
    int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    out->push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return true;
}

// Two lower-case digits per byte: {0x0A, 0xFF} gives "0aff".
std::string Hex(const std::vector<uint8_t>& data) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : data) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

std::string TypeName(uint32_t type) {
  switch (type) {
    case reg::kRegSz:
      return "REG_SZ";
    case reg::kRegDword:
      return "REG_DWORD";
    case reg::kRegBinary:
      return "REG_BINARY";
    default:
      return "REG_TYPE_" + std::to_string(type);  // only from a database edited by hand
  }
}

std::string TextOf(const reg::Value& value) {
  return platform::AnsiToUtf8(
      std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size()));
}

// The data as query prints it.
std::string DataText(const reg::Value& value) {
  if (value.type == reg::kRegSz) return TextOf(value);
  // Little-endian: bytes 01 02 00 00 give 513. A REG_DWORD that is not 4 bytes long is printed as
  // hex instead.
  if (value.type == reg::kRegDword && value.data.size() == 4) {
    uint32_t number =
        static_cast<uint32_t>(value.data[0]) | static_cast<uint32_t>(value.data[1]) << 8 |
        static_cast<uint32_t>(value.data[2]) << 16 | static_cast<uint32_t>(value.data[3]) << 24;
    return std::to_string(number);
  }
  return Hex(value.data);
}

// A double-quoted text for export: backslash, quote and control characters escaped.
std::string Quoted(std::string_view text) {
  // Tab, newline and CR get short escapes; other control bytes and 0x7F become \xNN. Bytes from
  // 0x80 up, such as UTF-8, pass unchanged.
  static const char kDigits[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += "\\x";
          out += kDigits[byte >> 4];
          out += kDigits[byte & 15];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// Any stat failure counts as missing.
bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Chooses between the read and write wording of a registry error.
enum class Use { Read, Write };

// Reports a failed registry call on stderr and gives the exit status for it.
int Failure(long rc, std::string_view what, Use use) {
  // Paths are shown in the terminal's own encoding.
  std::string file = platform::OsPath(platform::RegistryFile());
  std::string windows = platform::OsPath(platform::WindowsDirectory());
  // A missing key or value gives status 1. The message says when the registry file itself is
  // missing; every other code gives status 3.
  switch (rc) {
    case reg::kErrorFileNotFound:
    case reg::kErrorInvalidHandle:  // deleted by another process meanwhile
      if (!Exists(file)) {
        Error(std::string(what) + " not found: there is no registry " + file);
      } else {
        Error(std::string(what) + " not found");
      }
      return kExitNotFound;
    default:
      // A missing Windows directory is reported first, with the "create" wording whatever the use.
      if (!Exists(windows)) {
        Error("cannot create the registry " + file + ": the Windows directory " + windows +
              " does not exist (see VIDPROBE_ROOT)");
      } else {
        // The registry layer says why in the program's code page; the number when it cannot.
        std::string reason = platform::AnsiToUtf8(reg::LastErrorText());
        // An empty reason text is replaced by the return code's number.
        if (reason.empty()) reason = "error " + std::to_string(rc);
        Error((use == Use::Read ? "cannot read the registry " : "cannot write the registry ") +
              file + ": " + reason);
      }
      return kExitIo;
  }
}

std::string KeyWhat(const KeyArg& key) {
  return "key " + DisplayPath(key.parts);
}

// The name appears as typed on the command line, in UTF-8.
std::string ValueWhat(const KeyArg& key, std::string_view name) {
  return "value \"" + std::string(name) + "\" of " + KeyWhat(key);
}

std::string QueryLine(const reg::Value& value) {
  return platform::AnsiToUtf8(value.name) + "\t" + TypeName(value.type) + "\t" + DataText(value) +
         "\n";
}

int Query(const KeyArg& keyArg, const std::string* name) {
  reg::KeyPtr key;
  // Opened for reading, so querying a missing key fails rather than creating it.
  if (long rc = reg::OpenKey(keyArg.Path(), reg::Access::Read, &key); rc != reg::kErrorSuccess)
    return Failure(rc, KeyWhat(keyArg), Use::Read);
  if (name != nullptr) {
    reg::Value value;
    long rc = reg::QueryValue(key.get(), platform::Utf8ToAnsi(*name), &value);
    if (rc != reg::kErrorSuccess) return Failure(rc, ValueWhat(keyArg, *name), Use::Read);
    Print(QueryLine(value));
    return kExitDone;
  }
  std::vector<reg::Value> values;
  if (long rc = reg::EnumValues(key.get(), &values); rc != reg::kErrorSuccess)
    return Failure(rc, KeyWhat(keyArg), Use::Read);
  // Every line is built before anything is printed, so a failing listing prints nothing to stdout.
  std::string out;
  for (const reg::Value& value : values) out += QueryLine(value);
  Print(out);
  return kExitDone;
}

int Set(const KeyArg& keyArg, const std::string& name, std::string_view option,
        std::string_view text) {
  // The data is parsed before the key is opened, so a bad option or number changes nothing in the
  // registry.
  uint32_t type = 0;
  std::vector<uint8_t> data;
  if (option == "--sz") {
    type = reg::kRegSz;
    std::string ansi = platform::Utf8ToAnsi(text);
    data.assign(ansi.begin(), ansi.end());
  } else if (option == "--dword") {
    type = reg::kRegDword;
    uint32_t number = 0;
    if (!ParseDword(text, &number))
      return UsageError("--dword wants a number from 0 to 4294967295 (decimal or 0x hex), not '" +
                        std::string(text) + "'");
    // Stored little-endian: 0x01020304 becomes bytes 04 03 02 01.
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(number >> (8 * i)));
  } else if (option == "--binary") {
    type = reg::kRegBinary;
    if (!ParseHex(text, &data))
      return UsageError("--binary wants an even number of hex digits, not '" + std::string(text) +
                        "'");
  } else {
    return UsageError("set wants --sz, --dword or --binary, not '" + std::string(option) + "'");
  }
  reg::KeyPtr key;
  // Opening for writing creates the key and its parents when they are missing.
  if (long rc = reg::OpenKey(keyArg.Path(), reg::Access::Write, &key); rc != reg::kErrorSuccess)
    return Failure(rc, KeyWhat(keyArg), Use::Write);
  if (long rc = reg::SetValue(key.get(), platform::Utf8ToAnsi(name), type, data);
      rc != reg::kErrorSuccess)
    return Failure(rc, ValueWhat(keyArg, name), Use::Write);
  return kExitDone;
}

int Delete(const KeyArg& keyArg, const std::string* name) {
  if (name == nullptr) {
    // With no components, the path would name the hive itself.
    if (keyArg.parts.empty()) return UsageError("the hive itself cannot be deleted");
    long rc = reg::DeleteKeyTree(keyArg.Path());
    return rc == reg::kErrorSuccess ? kExitDone : Failure(rc, KeyWhat(keyArg), Use::Write);
  }
  // Opening for writing would create a missing key; the key is looked up for reading and its id
  // then used with write access.
  reg::KeyPtr found;
  // A missing key is reported with the write wording, since delete is a write.
  if (long rc = reg::OpenKey(keyArg.Path(), reg::Access::Read, &found); rc != reg::kErrorSuccess)
    return Failure(rc, KeyWhat(keyArg), Use::Write);
  // A write handle is built from the found key's id and path, so the value can be deleted without
  // opening the key for writing.
  reg::Key key(found->id(), found->path(), reg::Access::Write);
  long rc = reg::DeleteValue(&key, platform::Utf8ToAnsi(*name));
  return rc == reg::kErrorSuccess ? kExitDone : Failure(rc, ValueWhat(keyArg, *name), Use::Write);
}

// The key's names as stored (the argument may differ in letter case).
bool StoredNames(const KeyArg& keyArg, std::vector<std::string>* names) {
  // Walks down from the hive. At each level it lists the parent's sub-keys and takes the first
  // name that matches without regard to case. Example: "software\tavo" gives {"SOFTWARE", "TAVO"}.
  // On failure *names may be partly filled.
  std::string path;
  for (const std::string& part : keyArg.parts) {
    reg::KeyPtr parent;
    std::vector<std::string> children;
    if (reg::OpenKey(path, reg::Access::Read, &parent) != reg::kErrorSuccess ||
        reg::EnumSubKeys(parent.get(), &children) != reg::kErrorSuccess)
      return false;
    auto it = std::find_if(children.begin(), children.end(), [&](const std::string& child) {
      return platform::EqualsIgnoreCase(child, part);
    });
    if (it == children.end()) return false;
    names->push_back(*it);
    // Later levels are opened under the stored names found so far.
    path += (path.empty() ? "" : "\\") + *it;
  }
  return true;
}

// Appends the key and, depth first in name order, the keys below it. A key that disappears
// while it is being written out is left out.
long ExportKey(const std::vector<std::string>& names, std::string* out) {
  std::string path;
  for (const std::string& name : names) path += (path.empty() ? "" : "\\") + name;
  reg::KeyPtr key;
  std::vector<reg::Value> values;
  std::vector<std::string> children;
  // Each step runs only when the one before it succeeded; the first failure's code is returned.
  long rc = reg::OpenKey(path, reg::Access::Read, &key);
  if (rc == reg::kErrorSuccess) rc = reg::EnumValues(key.get(), &values);
  if (rc == reg::kErrorSuccess) rc = reg::EnumSubKeys(key.get(), &children);
  if (rc != reg::kErrorSuccess) return rc;
  // A blank line separates one key's block from the previous one.
  if (!out->empty()) *out += "\n";
  *out += "[" + DisplayPath(names) + "]\n";
  for (const reg::Value& value : values) {
    *out += value.name.empty() ? std::string("@") : Quoted(platform::AnsiToUtf8(value.name));
    *out += "=" + TypeName(value.type) + ":";
    *out += value.type == reg::kRegSz ? Quoted(TextOf(value)) : DataText(value);
    *out += "\n";
  }
  for (const std::string& child : children) {
    std::vector<std::string> childNames = names;
    childNames.push_back(child);
    rc = ExportKey(childNames, out);
    // A child that vanished (not found or invalid handle) is skipped; any other error stops the
    // whole export.
    if (rc != reg::kErrorSuccess && rc != reg::kErrorFileNotFound && rc != reg::kErrorInvalidHandle)
      return rc;
  }
  return reg::kErrorSuccess;
}

int Export(const KeyArg& keyArg) {
  reg::KeyPtr key;
  // Opened first so that a missing key gives status 1 rather than empty output.
  if (long rc = reg::OpenKey(keyArg.Path(), reg::Access::Read, &key); rc != reg::kErrorSuccess)
    return Failure(rc, KeyWhat(keyArg), Use::Read);
  std::vector<std::string> names;
  // Replaces any partial result with the names as typed when the stored names cannot be found.
  if (!StoredNames(keyArg, &names)) names = keyArg.parts;
  std::string out;
  if (long rc = ExportKey(names, &out); rc != reg::kErrorSuccess)
    return Failure(rc, KeyWhat(keyArg), Use::Read);
  Print(out);
  return kExitDone;
}

int Main(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError("no command given");
  const std::string& command = args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    Print(kUsage);
    return kExitDone;
  }
  // The arguments after the command: the key first, when the command takes one.
  size_t count = args.size() - 1;
  KeyArg key;
  if (count >= 1) {
    std::string error;
    if (!ParseKey(args[1], &key, &error)) return UsageError(error);
  }
  // Points into args, which outlives the command call.
  const std::string* name = count >= 2 ? &args[2] : nullptr;
  if (command == "query") {
    if (count < 1 || count > 2) return UsageError("query wants KEY [NAME]");
    return Query(key, name);
  }
  if (command == "set") {
    if (count != 4) return UsageError("set wants KEY NAME (--sz TEXT | --dword N | --binary HEX)");
    return Set(key, args[2], args[3], args[4]);
  }
  if (command == "delete") {
    if (count < 1 || count > 2) return UsageError("delete wants KEY [NAME]");
    return Delete(key, name);
  }
  if (command == "export") {
    // With no KEY the parts are empty, so the whole hive is exported.
    if (count > 1) return UsageError("export wants at most one KEY");
    return Export(key);
  }
  return UsageError("unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = Main(args);
  // Run on every path because Main returns its status instead of exiting.
  reg::CloseDatabase();
  return status;
}
