/*
 * Loads a module by name and, when a nonzero minimum version is given, compares it with the
 * product version of the file actually loaded. An older module is unloaded and refused. Versions
 * are packed as major << 16 | minor, so 0x00020005 means 2.05. Each failure returns null and is
 * shown in a task-modal message box only when showErrors is set.
 */
#include "common/module_loader.h"

#include <cstdio>
#include <string>

#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace common {
namespace {

void ShowLoadError(const std::string& text) {
  // The caption is the program path trimmed to a 129-character buffer.
  std::string caption = platform::FitToBuffer(platform::ProgramFile(), 129);
  platform::ShowMessageBox(text, caption, platform::kMbTaskModal | platform::kMbIconHand);
}

}  // namespace

platform::module::ModuleHandle LoadModuleChecked(std::string_view name, bool showErrors,
                                                 uint32_t minimum) {
  namespace mod = platform::module;
  const std::string moduleName(name);
  uint32_t lastError = 0;
  mod::ModuleHandle module = mod::Load(moduleName, &lastError);
  if (module == nullptr) {
    if (showErrors) {
      char text[300];
      // The platform's error code is shown in hexadecimal.
      std::snprintf(text, sizeof(text), "Error loading module %s.\n\nError code: %X",
                    moduleName.c_str(), lastError);
      ShowLoadError(text);
    }
    return nullptr;
  }
  if (minimum != 0) {
    uint32_t installed = 0, build = 0;
    // The version is read from the file that was really loaded.
    GetModuleVersion(mod::ModulePath(module), &installed, &build);
    // With minimum 0x00020005, an installed 0x00020003 is reported as "2.03 ... 2.05" and refused.
    // If the version cannot be read, installed stays 0, so any nonzero minimum refuses the module.
    if (installed < minimum) {
      if (showErrors) {
        char text[300];
        std::snprintf(text, sizeof(text),
                      "Error loading module %s.\n\nModule is too old:  version installed is "
                      "%u.%02u, version required is %u.%02u or later.",
                      moduleName.c_str(), installed >> 16, installed & 0xFFFF, minimum >> 16,
                      minimum & 0xFFFF);
        ShowLoadError(text);
      }
      // The module is released here, so a null result never leaves a loaded module for the caller.
      mod::Free(module);
      return nullptr;
    }
  }
  return module;
}

// Both outputs are zeroed first, so every failure path leaves them at 0.
int GetModuleVersion(std::string_view file, uint32_t* majorMinor, uint32_t* build) {
  *majorMinor = 0;
  *build = 0;
  platform::module::FixedFileInfo info;
  if (!platform::module::ReadFileVersion(file, &info)) return 0;
  *majorMinor = info.productVersionMs;
  *build = info.productVersionLs;
  return 1;
}

}  // namespace common
