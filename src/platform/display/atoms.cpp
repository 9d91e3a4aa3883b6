// The global atom table. Names compare without regard to letter case; a name is in the table once.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/atoms.h"
#include "platform/display/hooks.h"
#include "platform/paths.h"

namespace platform {

namespace {

struct AtomTable {
  std::mutex lock;
  std::vector<std::string> names;
};

AtomTable& Atoms() {
  static auto* table = new AtomTable;  // drivers may still ask while the process ends
  return *table;
}

}  // namespace

bool GlobalFindAtom(std::string_view name) {
  try {
    {
      // The display driver has run since boot: it registers its atoms when it starts.
      std::lock_guard<std::recursive_mutex> lock(DisplayLock());
      display::DeviceHook (&DisplayDevice::start)();
    }
    AtomTable& atoms = Atoms();
    std::lock_guard<std::mutex> lock(atoms.lock);
    return std::any_of(atoms.names.begin(), atoms.names.end(),
                       [&](const std::string& atom) { return EqualsIgnoreCase(atom, name); });
  } catch (...) {
    return false;
  }
}

bool GlobalAddAtom(std::string_view name) {
  try {
    if (name.empty()) return false;
    AtomTable& atoms = Atoms();
    std::lock_guard<std::mutex> lock(atoms.lock);
    if (std::none_of(atoms.names.begin(), atoms.names.end(),
                     [&](const std::string& atom) { return EqualsIgnoreCase(atom, name); }))
      atoms.names.emplace_back(name);
    return true;
  } catch (...) {
    return false;
  }
}

void GlobalDeleteAtom(std::string_view name) {
  AtomTable& atoms = Atoms();
  std::lock_guard<std::mutex> lock(atoms.lock);
  std::erase_if(atoms.names, [&](const std::string& atom) { return EqualsIgnoreCase(atom, name); });
}

}  // namespace platform
