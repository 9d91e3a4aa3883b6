// The switches of the command line ("-" or "/" and a prefix of DEBUG, NOVIDEOMEMORY, SIMPLE or
// ADVICE), each 0 or 1. The start-up reads them once and hands them to the code they concern.
#pragma once

#include <cstdint>

namespace common {

struct SwitchFlags {
  int32_t debug = 0;
  int32_t noVideoMemory = 0;
  int32_t simple = 0;
  int32_t advice = 0;
};

}  // namespace common
