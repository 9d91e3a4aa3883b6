/*
 * Keeps the MPEG driver library and the callback through which it reports messages. A single
 * static DriverState holds the library handle, the two export pointers, the error level and the
 * context whose address the driver is given. LoadMpegDriver fills this state and UnloadMpegDriver
 * empties it. ShowDriverMessage filters each message by level and writes it into the result
 * window. DriverMessageCallback is the entry the driver calls, and it keeps exceptions from
 * leaving into the driver's code.
 */
#include "mpeg/mpeg_driver.h"

#include <string>

#include "common/config_file.h"
#include "common/module_loader.h"
#include "engine/test_engine.h"
#include "platform/abi/mpeg_driver.h"
#include "platform/module.h"
#include "platform/string_ids.h"
#include "platform/strings.h"
#include "platform/ui/ui.h"
#include "report/format.h"
#include "report/result_log.h"

namespace mpeg {
namespace {

namespace mod = platform::module;

// Because the state is static, the context address handed to the driver stays valid across loads.
struct DriverState {
  mod::ModuleHandle library = nullptr;
  VidprobeInstallCallbackFn installCallback = nullptr;
  VidprobeGetExtendedStatusFn getExtendedStatus = nullptr;  // kept, never called
  uint16_t errorLevel = 0;
  bool errorLevelLoaded = false;
  DriverCallbackContext context;  // its address is what the driver passes back
};

DriverState& Driver() {
  static DriverState state;
  return state;
}

bool DebugMode() {
  return engine::EngineSwitches().debug != 0;
}

uint16_t LoadErrorLevel() {
  return static_cast<uint16_t>(common::ReadErrorLevel());
}

// Message 402 with the name of the export the library lacks.
void ReportMissingExport(ui::EditBox* resultWindow, const char* name) {
  report::AppendLogString(resultWindow, strings::kDriverFunctionMissing, 0);
  report::AppendLogText(resultWindow, name, 1);
}

// Withdraws the callback and frees the library, when one is loaded.
void ReleaseLibrary(DriverState& driver) {
  // The withdrawal call goes into the library's own code, so it must come before Free.
  if (driver.library == nullptr) return;
  if (driver.installCallback != nullptr)
    driver.installCallback(mod::ProgramInstance(), nullptr, nullptr);
  mod::Free(driver.library);
  driver.library = nullptr;
  driver.installCallback = nullptr;
  driver.getExtendedStatus = nullptr;
}

uint32_t ShowDriverMessage(uint32_t code, uint32_t level, void* context) {
  const uint16_t shownLevel = static_cast<uint16_t>(level);
  DriverState& driver = Driver();
  // With error level 2, a level-1 message is dropped and returns 1, while a level-2 one is shown.
  // The comparison uses the level's low 16 bits.
  if (driver.errorLevel > shownLevel && !DebugMode()) return 1;
  auto* callbackContext = static_cast<DriverCallbackContext*>(context);
  if (callbackContext == nullptr || callbackContext->resultWindow == nullptr) return 0;
  // Codes near 65535 would give ids beyond the table's 16 bits: they have no text.
  const uint32_t id = kDriverMessageBase + (code & 0xFFFF);
  if (id > 0xFFFF) return 0;
  // The context's string is reused for each message, first for the text and then for the level.
  std::string& text = callbackContext->text;
  text = platform::resources::LoadString(static_cast<uint16_t>(id), kDriverMessageBuffer);
  if (text.empty()) return 0;
  ui::EditBox* resultWindow = callbackContext->resultWindow;
  report::AppendLogText(resultWindow, text, 0);
  report::AppendLogString(resultWindow, strings::kDriverErrorLevel, 0);
  text = report::FormatMessageText("%d", {int64_t{shownLevel}}, kDriverMessageBuffer);
  report::AppendLogText(resultWindow, text, 1);
  resultWindow->UpdateNow();
  return 1;
}

}  // namespace

int LoadMpegDriver(ui::EditBox* resultWindow) {
  DriverState& driver = Driver();
  // Releasing first keeps a second load from leaving the earlier library and its callback in
  // place.
  ReleaseLibrary(driver);
  driver.context.resultWindow = resultWindow;
  driver.errorLevel = LoadErrorLevel();
  // Remembers that errorLevel holds the value read here, so the unload writes back this value
  // instead of reading the setting again.
  driver.errorLevelLoaded = true;

  const std::string name = common::ReadMpegDriverName();
  // An empty name skips loading, so the error message is shown with an empty name.
  if (!name.empty()) driver.library = common::LoadModuleChecked(name, DebugMode(), 0);
  if (driver.library == nullptr) {
    report::AppendLogString(resultWindow, strings::kDriverLoadError, 0);
    report::AppendLogText(resultWindow, name, 1);
    return 0;
  }

  driver.installCallback = reinterpret_cast<VidprobeInstallCallbackFn>(
      mod::GetExport(driver.library, VIDPROBE_INSTALL_CALLBACK_ENTRY));
  if (driver.installCallback == nullptr) {
    ReportMissingExport(resultWindow, VIDPROBE_INSTALL_CALLBACK_ENTRY);
    ReleaseLibrary(driver);
    return 1;
  }
  // The address of the static context is what later comes back as the callback's context argument.
  driver.installCallback(mod::ProgramInstance(), DriverMessageCallback, &driver.context);

  driver.getExtendedStatus = reinterpret_cast<VidprobeGetExtendedStatusFn>(
      mod::GetExport(driver.library, VIDPROBE_GET_EXTENDED_STATUS_ENTRY));
  if (driver.getExtendedStatus == nullptr)
    ReportMissingExport(resultWindow, VIDPROBE_GET_EXTENDED_STATUS_ENTRY);
  return 1;
}

void UnloadMpegDriver() {
  DriverState& driver = Driver();
  ReleaseLibrary(driver);
  driver.context.resultWindow = nullptr;  // the dialog's window goes after this
  // Without a load in this run, the stored level is read and written back unchanged.
  common::WriteErrorLevel(driver.errorLevelLoaded ? driver.errorLevel : LoadErrorLevel());
}

uint32_t DriverMessageCallback(uint32_t code, uint32_t level, void* context) {
  // Called from the driver's code: nothing may leave here but the result.
  try {
    return ShowDriverMessage(code, level, context);
  } catch (...) {
    return 0;
  }
}

}  // namespace mpeg
