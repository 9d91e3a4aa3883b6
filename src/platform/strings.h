// String tables: the program's texts by 16-bit id, in English and German (res/strings/).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform::resources {

enum class Language { English, German };

// VIDPROBE_LANG when it is "en" or "de" (other values are ignored); otherwise the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty: German when it starts with "de",
// English otherwise.
Language CurrentLanguage();

// Fixes the language for this process (tests); std::nullopt returns to the environment's choice.
void OverrideLanguage(std::optional<Language> language);

// The text of id in the current language, at most bufferSize - 1 characters. An id without text,
// or a bufferSize of 0, gives the empty text.
std::string LoadString(uint16_t id, size_t bufferSize);
std::string LoadString(uint16_t id, size_t bufferSize, Language language);

// True when id has a text in the given language.
bool HasString(uint16_t id, Language language);

// Parses one table in the format of res/strings/ (UTF-8, see docs/strings.md): the texts by id,
// escapes decoded and converted to Windows-1252. Comments and malformed lines are passed over;
// of two lines with the same id the first counts.
std::map<uint16_t, std::string> ParseStringTable(std::string_view utf8);

}  // namespace platform::resources
