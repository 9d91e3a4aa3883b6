// Files compiled into the program (string tables and other text resources).
#pragma once

#include <span>
#include <string_view>

namespace platform {

struct EmbeddedFile {
  std::string_view name;
  std::string_view bytes;
};

// The string tables of res/strings/, one file a language.
std::span<const EmbeddedFile> EmbeddedStringTables();

}  // namespace platform
