// Help files: VIDPRENG.HLP (English) and VIDPRDEU.HLP (German) beside the program. Each is a
// UTF-8 text file of topics, each topic a context number, a title and an HTML body; the help
// viewer opens a file at a context number. The format is described in docs/resources.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct HelpTopic {
  uint32_t context = 0;
  std::string title;  // UTF-8
  std::string body;   // UTF-8 HTML; links to other topics are written href="context:<number>"
};

struct HelpFile {
  std::string title;              // UTF-8, the title of the whole file
  uint32_t contents = 0;          // the context number of the contents topic
  std::vector<HelpTopic> topics;  // in the order of the file

  // The topic of a context number; nullptr when the file has none.
  const HelpTopic* Find(uint32_t context) const;
  const HelpTopic* Contents() const { return Find(contents); }
};

// Parses the text of a help file. On malformed input returns nullopt and describes the first
// problem (with its line number) in *error.
std::optional<HelpFile> ParseHelpFile(std::string_view text, std::string* error = nullptr);

// Reads and parses the help file at path (through the platform's file layer); nullopt when it
// cannot be read or is malformed.
std::optional<HelpFile> LoadHelpFile(std::string_view path, std::string* error = nullptr);

}  // namespace ui
