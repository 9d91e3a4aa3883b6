/*
 * Parses the command line's switches into one process-wide set of flags: each word starting with
 * "-" or "/" is matched, ignoring letter case, as a prefix of the four switch names, and a flag is
 * set only when exactly one name matches.
 */
#include "app/switches.h"

#include "platform/paths.h"

namespace app {

SwitchFlags& Switches() {
  // A function-local static, built on the first call and shared by every caller.
  static SwitchFlags flags;
  return flags;
}

namespace {

// The switch names the word begins, and the flag of the last of them.
int MatchSwitch(std::string_view word, int32_t** matched) {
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
  for (const Name& n : names) {
    // An empty word is a prefix of all four names, so a lone "-" counts 4 and sets nothing; "nov"
    // matches NOVIDEOMEMORY alone and sets its flag.
    if (word.size() <= n.name.size() &&
        platform::EqualsIgnoreCase(word, n.name.substr(0, word.size()))) {
      ++matches;
      *matched = n.flag;
    }
  }
  return matches;
}

}  // namespace

int ParseSwitch(std::string_view word) {
  int32_t* matched = nullptr;
  const int matches = MatchSwitch(word, &matched);
  if (matches == 1) *matched = 1;
  return matches;
}

int CountSwitchMatches(std::string_view word) {
  int32_t* matched = nullptr;
  return MatchSwitch(word, &matched);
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
