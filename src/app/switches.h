// The command line: switches "-" or "/" followed by an unambiguous prefix of DEBUG,
// NOVIDEOMEMORY, SIMPLE or ADVICE, without regard to letter case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/switch_flags.h"

namespace app {

using common::SwitchFlags;

// The process's switches, fixed at start-up (the main dialog clears ADVICE when the user declines
// the guided analysis).
SwitchFlags& Switches();

// The number of switch names the word (the characters after "-" or "/") is a prefix of; a flag
// is set only when that number is 1.
int ParseSwitch(std::string_view word);
// The same count, setting nothing: 1 when the word names one switch.
int CountSwitchMatches(std::string_view word);

// Walks the words of the command line (after the program name) and parses each switch.
void ParseCommandLine(std::string_view text);

}  // namespace app
