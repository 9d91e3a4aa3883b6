// The platform's atom table, answered by the adapter that runs in this process.
#include <string>

#include "ddraw/adapter.h"
#include "platform/atoms.h"

namespace platform {

bool GlobalFindAtom(std::string_view name) {
  return adapter::AtomExists(std::string(name).c_str());
}

}  // namespace platform
