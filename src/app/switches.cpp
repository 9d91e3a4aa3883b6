#include "app/switches.h"

#include "platform/paths.h"

namespace app {

SwitchFlags& Switches() {
  static SwitchFlags flags;
  return flags;
}

int ParseSwitch(std::string_view word) {
  SwitchFlags& flags = Switches();
  struct Name {
    std::string_view name;
    int32_t* flag;
  };
  const Name names[] = {{"DEBUG", &flags.debug},
                        {"NOVIDEOMEMORY", &flags.noVideoMemory},
                        {"SIMPLE", &flags.simple},
                        {"ADVICE", &flags.advice}};
  int matches = 0;
  int32_t* matched = nullptr;
  for (const Name& n : names) {
    if (word.size() <= n.name.size() &&
        platform::EqualsIgnoreCase(word, n.name.substr(0, word.size()))) {
      ++matches;
      matched = n.flag;
    }
  }
  if (matches == 1) *matched = 1;
  return matches;
}

void ParseCommandLine(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i >= text.size()) break;
    size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    std::string_view word = text.substr(i, end - i);
    if (word[0] == '-' || word[0] == '/') ParseSwitch(word.substr(1));
    i = end;
  }
}

}  // namespace app
