/*
 * Turns the compiled-in tab-separated tables into one id-to-text map per language, parsed once on
 * the first lookup. LoadString and HasString answer from the map of the chosen language.
 * CurrentLanguage reads an atomic override set by OverrideLanguage before it looks at the
 * environment, so the language can be fixed from any thread.
 */
#include "platform/strings.h"

#include <atomic>
#include <cstdlib>

#include "platform/embedded.h"
#include "platform/encoding.h"

namespace platform::resources {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Decodes \r, \n, \t and \\. A backslash before any other character, or at the end of the text,
// is kept as it stands.
std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    switch (text[i + 1]) {
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case '\\':
        out += '\\';
        break;
      default:
        // The backslash is kept, and continue skips the ++i below, so the next character is read
        // as itself: "\q" stays "\q".
        out += c;
        continue;
    }
    ++i;
  }
  return out;
}

// A decimal id of 1 to 5 digits, at most 65535.
std::optional<uint16_t> ParseId(std::string_view digits) {
  // At most five digits keeps value under 100000, so the uint32_t cannot overflow; 65536 to 99999
  // are refused below.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value > 0xFFFF) return std::nullopt;
  return static_cast<uint16_t>(value);
}

struct Tables {
  std::map<uint16_t, std::string> english;
  std::map<uint16_t, std::string> german;
};

// The compiled-in tables, parsed on first use.
const Tables& LoadedTables() {
  // A function-local static is initialised once, even with concurrent callers. An absent table
  // file leaves its map empty, so every id then reads as missing.
  static const Tables tables = [] {
    Tables parsed;
    for (const EmbeddedFile& file : EmbeddedStringTables()) {
      if (file.name == "en.txt") parsed.english = ParseStringTable(file.bytes);
      if (file.name == "de.txt") parsed.german = ParseStringTable(file.bytes);
    }
    return parsed;
  }();
  return tables;
}

const std::map<uint16_t, std::string>& TableOf(Language language) {
  const Tables& tables = LoadedTables();
  // Any language other than German reads the English table.
  return language == Language::German ? tables.german : tables.english;
}

// -1 while the environment decides, otherwise the fixed Language.
std::atomic<int> overriddenLanguage{-1};

// An unset variable and one set to the empty text both give the empty view.
std::string_view Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string_view(value) : std::string_view();
}

}  // namespace

std::map<uint16_t, std::string> ParseStringTable(std::string_view utf8) {
  std::map<uint16_t, std::string> table;
  if (utf8.starts_with(kByteOrderMark)) utf8.remove_prefix(kByteOrderMark.size());
  while (!utf8.empty()) {
    size_t end = utf8.find('\n');
    std::string_view line = utf8.substr(0, end);
    // The last line needs no line feed: with end == npos the whole rest is the line and utf8
    // becomes empty.
    utf8.remove_prefix(end == std::string_view::npos ? utf8.size() : end + 1);
    // A file saved with CR LF line ends: the CR belongs to the line end, not to the text.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    size_t tab = line.find('\t');
    // The id ends at the first tab; any later tabs belong to the text.
    if (tab == std::string_view::npos) continue;
    std::optional<uint16_t> id = ParseId(line.substr(0, tab));
    if (!id) continue;
    // emplace keeps the first text of an id.
    table.emplace(*id, Utf8ToAnsi(Unescape(line.substr(tab + 1))));
  }
  return table;
}

Language CurrentLanguage() {
  int overridden = overriddenLanguage.load();
  if (overridden >= 0) return static_cast<Language>(overridden);
  std::string_view chosen = Environment("VIDPROBE_LANG");
  if (chosen == "en") return Language::English;
  if (chosen == "de") return Language::German;
  // Only the first non-empty variable decides: LC_ALL="C" with LANG="de_DE" gives English.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::string_view locale = Environment(name);
    if (locale.empty()) continue;
    return locale.starts_with("de") ? Language::German : Language::English;
  }
  return Language::English;
}

void OverrideLanguage(std::optional<Language> language) {
  overriddenLanguage.store(language ? static_cast<int>(*language) : -1);
}

std::string LoadString(uint16_t id, size_t bufferSize) {
  return LoadString(id, bufferSize, CurrentLanguage());
}

std::string LoadString(uint16_t id, size_t bufferSize, Language language) {
  // bufferSize 0 must return here, because bufferSize - 1 would wrap to the largest size_t and
  // substr would then return the whole text.
  if (bufferSize == 0) return {};
  const auto& table = TableOf(language);
  auto found = table.find(id);
  if (found == table.end()) return {};
  // With bufferSize 4, "Hello" gives "Hel".
  return found->second.substr(0, bufferSize - 1);
}

bool HasString(uint16_t id, Language language) {
  return TableOf(language).contains(id);
}

}  // namespace platform::resources
