// Loading a module with an optional minimum version, and reading a module file's version.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/module.h"

namespace common {

// Loads the module. Without show errors a failure is silent (the caller reports it); with it the
// failure is shown in a task-modal stop box captioned with the program's path. With a nonzero
// minimum (major << 16 | minor) a module whose version is lower is refused and unloaded.
platform::module::ModuleHandle LoadModuleChecked(std::string_view name, bool showErrors,
                                                 uint32_t minimum);

// 1 if the file has version information: *majorMinor and *build receive the product version's
// most and least significant 32 bits. Otherwise 0, with both set to 0.
int GetModuleVersion(std::string_view file, uint32_t* majorMinor, uint32_t* build);

}  // namespace common
