// The global atom table: names the system's drivers register and programs look up. It is kept
// by the emulated machine (the display adapter registers the atoms of its driver); names compare
// without regard to letter case.
#pragma once

#include <string_view>

namespace platform {

bool GlobalFindAtom(std::string_view name);

}  // namespace platform
