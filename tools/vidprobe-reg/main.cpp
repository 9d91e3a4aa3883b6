// vidprobe-reg: query, set, delete and export values in the registry of a Vidprobe machine root
// (the one VIDPROBE_ROOT selects). See docs/registry.md.
//
// The program keeps its texts in Windows-1252; the terminal speaks UTF-8. Key and value names
// and REG_SZ data are converted on the way in and out.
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

constexpr int kExitDone = 0;
constexpr int kExitNotFound = 1;
constexpr int kExitUsage = 2;
constexpr int kExitIo = 3;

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
    "             3 the registry database cannot be opened or written.\n";

void Print(std::string_view text) { fwrite(text.data(), 1, text.size(), stdout); }

void Error(std::string_view message) {
  std::string line = "vidprobe-reg: " + std::string(message) + "\n";
  fwrite(line.data(), 1, line.size(), stderr);
}

int UsageError(std::string_view message) {
  Error(message);
  fputs("Try 'vidprobe-reg --help'.\n", stderr);
  return kExitUsage;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         platform::EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// A key argument: the path below the hive in the program's code page, split into components.
struct KeyArg {
  std::vector<std::string> parts;

  std::string Path() const {
    std::string path;
    for (const std::string& part : parts) {
      if (!path.empty()) path += '\\';
      path += part;
    }
    return path;
  }
};

std::string DisplayPath(const std::vector<std::string>& parts) {
  std::string text(kHive);
  for (const std::string& part : parts) text += "\\" + platform::AnsiToUtf8(part);
  return text;
}

// Splits KEY at backslashes (empty components are dropped) and takes off the hive.
bool ParseKey(std::string_view text, KeyArg* key, std::string* error) {
  std::string ansi = platform::Utf8ToAnsi(text);
  size_t i = 0;
  while (i <= ansi.size()) {
    size_t end = ansi.find('\\', i);
    if (end == std::string::npos) end = ansi.size();
    if (end > i) key->parts.push_back(ansi.substr(i, end - i));
    i = end + 1;
  }
  if (key->parts.empty()) return true;
  const std::string& first = key->parts.front();
  if (platform::EqualsIgnoreCase(first, kHive) || platform::EqualsIgnoreCase(first, "HKLM")) {
    key->parts.erase(key->parts.begin());
    return true;
  }
  for (std::string_view other : {"HKCU", "HKCR", "HKU", "HKCC"}) {
    if (platform::EqualsIgnoreCase(first, other) || StartsWithIgnoreCase(first, "HKEY_")) {
      *error = "only the hive HKEY_LOCAL_MACHINE is kept, not " + platform::AnsiToUtf8(first);
      return false;
    }
  }
  return true;
}

// A number of 32 bits: decimal, or hex after "0x".
bool ParseDword(std::string_view text, uint32_t* out) {
  int base = 10;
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
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (value > 0xFFFFFFFFu) return false;
  }
  *out = static_cast<uint32_t>(value);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHex(std::string_view text, std::vector<uint8_t>* out) {
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = HexDigit(text[i]);
    int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    out->push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return true;
}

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
  if (value.type == reg::kRegDword && value.data.size() == 4) {
    uint32_t number = static_cast<uint32_t>(value.data[0]) |
                      static_cast<uint32_t>(value.data[1]) << 8 |
                      static_cast<uint32_t>(value.data[2]) << 16 |
                      static_cast<uint32_t>(value.data[3]) << 24;
    return std::to_string(number);
  }
  return Hex(value.data);
}

// A double-quoted text for export: backslash, quote and control characters escaped.
std::string Quoted(std::string_view text) {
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

// Reports a failed registry call on stderr and gives the exit status for it.
int Failure(long rc, std::string_view what) {
  std::string file = platform::RegistryFile();
  switch (rc) {
    case reg::kErrorFileNotFound:
    case reg::kErrorInvalidHandle:  // deleted by someone else meanwhile
      if (!platform::files_exist_hint_unused) {
      }
      Error(std::string(what) + " not found");
      return kExitNotFound;
    case reg::kErrorInvalidParameter:
      Error(std::string(what) + ": invalid request");
      return kExitUsage;
    default:
      Error("cannot open or write the registry " + file + " (error " + std::to_string(rc) + ")");
      return kExitIo;
  }
}

}  // namespace
