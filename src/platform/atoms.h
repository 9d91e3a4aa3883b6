// The global atom table: names the system's drivers register and programs look up (the display
// device registers the atoms of its driver when it starts). Names compare without regard to
// letter case.
#pragma once

#include <string_view>

namespace platform {

// Whether the atom exists; the display device is started first, as its driver runs from boot.
bool GlobalFindAtom(std::string_view name);
// Registers a name (once, however often it is added); false for an empty name.
bool GlobalAddAtom(std::string_view name);
void GlobalDeleteAtom(std::string_view name);

}  // namespace platform
