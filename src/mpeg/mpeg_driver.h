// The MPEG decoder's driver library while the MPEG dialog is open. The library (by default
// VOVOZOZU.DRV, named in the configuration file) is loaded with the module loader and given a
// callback through which it reports its messages into the dialog's result window; an error level
// kept in the settings key decides which of them are shown. The exports and the callback's
// signature are the contract in platform/abi/mpeg_driver.h.
//
// One driver for the process: LoadMpegDriver and UnloadMpegDriver come in pairs, one pair per
// opening of the MPEG dialog, on the user-interface thread, which is also the only thread the
// driver calls back on. So nothing here takes a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ui {
class EditBox;
}

namespace mpeg {

// The string-table message of a driver message code is this plus the code's low 16 bits.
inline constexpr uint32_t kDriverMessageBase = 200;
// The text a message line is built in holds 79 characters and its terminating zero.
inline constexpr size_t kDriverMessageBuffer = 80;

// What the driver is handed with the callback and passes back with every message.
struct DriverCallbackContext {
  ui::EditBox* resultWindow = nullptr;
  std::string text;  // at most kDriverMessageBuffer - 1 characters
};

// Reads the error level ("Errorlevel" of the settings sub-key VIDPROBE, default 2, low 16 bits)
// and loads the library named by [MPEGDRIVER] MPEGDRIVER of the configuration file (at most 149
// characters; "VOVOZOZU.DRV" when missing or empty). With the DEBUG switch a library that cannot
// be loaded is also named in the module loader's message box. Then:
// - library not loaded: message 401 and the library's name in the result window; 0.
// - no "InstallCallback": message 402 and the export's name; the library is freed again; 1 (the
//   MPEG functions are offered without a driver).
// - otherwise InstallCallback(ProgramInstance(), DriverMessageCallback, context); a missing
//   "GetExtendedStatus" is reported with message 402 and its name, and the library stays; 1.
// A driver still loaded from an earlier call is withdrawn and freed first.
int LoadMpegDriver(ui::EditBox* resultWindow);

// Withdraws the callback (InstallCallback with the instance and two nulls) and frees the library
// when one is loaded, then writes the error level back to "Errorlevel", also when no library was
// loaded (before any LoadMpegDriver of this run: the stored value, or its default).
void UnloadMpegDriver();

// The callback the driver reports through; code and level count with their low 16 bits. A
// message whose level is below the error level is dropped (shown all the same with the DEBUG
// switch); a shown one is one line of the result window: the text of message 200 + code,
// message 400 and the level, and the window is painted at once. 1 when the message was shown or
// dropped; 0 when it could not be shown: no context or result window, or no text for the code
// (codes 0, 1, 93 to 199 and those whose message id would pass 65535).
uint32_t DriverMessageCallback(uint32_t code, uint32_t level, void* context);

}  // namespace mpeg
