// The test engine's lifetime and DirectDraw: the main dialog starts the engine when it opens and
// stops it when it closes; every dialog that tests surfaces opens its own DirectDraw object.
#pragma once

#include <cstdint>

#include "common/switch_flags.h"
#include "platform/abi/ddraw.h"
#include "platform/devices.h"
#include "platform/window_system.h"
#include "report/result_codes.h"

namespace ui {
class EditBox;
}

namespace engine {

// What OpenDirectDraw found.
enum DirectDrawState : int {
  kDirectDrawNotFound = 0,
  kDirectDrawFound = 1,
  kBoardDriverFound = 2,  // the board maker's display driver
};

// The string ids of the three states' messages.
uint16_t DirectDrawStateMessage(int state);

// Starts the engine for the main window: registers the test windows' classes (ERR_TESTWINDOW
// when that fails), reads the screen size, loads "DDraw.DLL" and its entry
// "DirectDrawCreate" (a missing library is no error: the dialogs then report that DirectDraw is
// missing) and caches the primary surface's pixel format. 0, or a result code.
// The switches (DEBUG: trace lines; NOVIDEOMEMORY: off-screen test surfaces in any memory) are
// the engine's from then on.
report::ResultCode InitTestEngine(ddraw::HWND mainWindow, const common::SwitchFlags& switches = {});
// Stops the engine: frees the library, closes the device, forgets the logo and the classes.
void ExitTestEngine();
// True between InitTestEngine and ExitTestEngine.
bool TestEngineRunning();

// The switches the engine works with: those InitTestEngine was given, or those set here (for
// single operations tried without a running engine).
const common::SwitchFlags& EngineSwitches();
void SetEngineSwitches(const common::SwitchFlags& switches);

// Creates a DirectDraw object at the normal cooperative level for the main window. The state;
// *object is set (to be released by the caller) unless the state is kDirectDrawNotFound.
// With the DEBUG switch, a display driver that could not start when the engine started is named
// in the trace log (when given).
int OpenDirectDraw(ddraw::IDirectDraw** object, ui::EditBox* trace = nullptr);

// The board's virtual device driver ("\\.\tm_vxd.vxd"), opened when the engine started;
// nullptr when it could not be opened.
platform::DeviceHandle VxdHandle();

// The main window the engine started for (the owner of the test windows).
ddraw::HWND EngineMainWindow();
// The small test windows' logo ("TAVOMONO"), or nullptr when it could not be loaded.
const platform::MonoBitmap* EngineLogo();

// The screen size read when the engine started.
int EngineScreenWidth();
int EngineScreenHeight();

}  // namespace engine
