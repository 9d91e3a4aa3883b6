#include "engine/test_engine.h"

#include "engine/surface_catalogue.h"
#include "engine/test_surfaces.h"
#include "platform/atoms.h"
#include "platform/devices.h"
#include "platform/display.h"
#include "platform/message_box.h"
#include "platform/module.h"
#include "platform/string_ids.h"
#include "platform/strings.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_resources.h"
#include "platform/window_system.h"
#include "report/result_log.h"

namespace engine {
namespace {

constexpr char kDirectDrawModule[] = "DDraw.DLL";
constexpr char kDirectDrawEntry[] = "DirectDrawCreate";
constexpr char kBoardDriverAtom[] = "TAVO_DRIVER";
constexpr char kVxdName[] = "\\\\.\\tm_vxd.vxd";

struct Engine {
  bool running = false;
  platform::module::ModuleHandle library = nullptr;
  ddraw::DirectDrawCreateFn create = nullptr;
  ddraw::HWND mainWindow = 0;
  platform::DeviceHandle vxd = nullptr;  // the board's virtual device driver, when it opened
  int screenWidth = 0;
  int screenHeight = 0;
  std::optional<platform::MonoBitmap> logo;
  std::string driverProblem;  // why DirectDraw's display driver could not start
};

// The test windows' classes: the same style, the test window's with the background the overlay
// colour key matches, the small windows' white with the logo.
constexpr uint32_t kTestClassStyle =
    platform::CS_HREDRAW | platform::CS_VREDRAW | platform::CS_BYTEALIGNWINDOW;

Engine& E() {
  static Engine engine;
  return engine;
}

// A DirectDraw object of the default driver at the normal cooperative level, or nullptr.
ddraw::IDirectDraw* CreateObject() {
  Engine& e = E();
  ddraw::IDirectDraw* object = nullptr;
  if (e.create == nullptr || e.create(nullptr, &object, nullptr) != ddraw::DD_OK ||
      object == nullptr)
    return nullptr;
  object->SetCooperativeLevel(e.mainWindow, ddraw::DDSCL_NORMAL);
  return object;
}

common::SwitchFlags& EngineSwitchFlags() {
  static common::SwitchFlags switches;
  return switches;
}

}  // namespace

uint16_t DirectDrawStateMessage(int state) {
  switch (state) {
    case kDirectDrawFound:
      return strings::kDirectDrawFound;
    case kBoardDriverFound:
      return strings::kTavoDirectDrawFound;
    default:
      return strings::kDirectDrawNotFound;
  }
}

const common::SwitchFlags& EngineSwitches() {
  return EngineSwitchFlags();
}

void SetEngineSwitches(const common::SwitchFlags& switches) {
  EngineSwitchFlags() = switches;
}

report::ResultCode InitTestEngine(ddraw::HWND mainWindow, const common::SwitchFlags& switches) {
  Engine& e = E();
  if (e.running) ExitTestEngine();
  SetEngineSwitches(switches);
  if (!platform::RegisterWindowClass(
          {kTestWindowClass, kTestClassStyle, kTestWindowBackground, nullptr})) {
    return report::ERR_TESTWINDOW;
  }
  if (!platform::RegisterWindowClass(
          {kSubTestWindowClass, kTestClassStyle, kSubTestWindowBackground, SubTestWindowProc})) {
    platform::UnregisterWindowClass(kTestWindowClass);
    return report::ERR_TESTWINDOW;
  }
  e.mainWindow = mainWindow;
  ui::ScreenInfo screen = ui::Screen();
  e.screenWidth = screen.width;
  e.screenHeight = screen.height;
  ClearPrimaryFormatCache();
  uint32_t lastError = 0;
  e.library = platform::module::Load(kDirectDrawModule, &lastError);
  if (e.library != nullptr) {
    e.create = reinterpret_cast<ddraw::DirectDrawCreateFn>(
        platform::module::GetExport(e.library, kDirectDrawEntry));
  }
  if (ddraw::IDirectDraw* object = CreateObject()) {
    GetPrimaryPixelFormat(object, nullptr);
    object->Release();
  } else if (e.create != nullptr) {
    // DirectDraw is installed but its display driver cannot start: the dialogs report that
    // DirectDraw is not found; the reason goes to standard error now and into DEBUG traces.
    e.driverProblem = platform::DisplayDriverError();
    if (!e.driverProblem.empty()) platform::WriteDiagnostic(e.driverProblem);
  }
  // The board's virtual device driver; a device that cannot be opened is no error here (the
  // fragmentation test reports it when it needs the device).
  e.vxd = platform::OpenDevice(kVxdName, nullptr);
  e.logo = ui::LoadMonoBitmap("TAVOMONO");
  e.running = true;
  return 0;
}

void ExitTestEngine() {
  Engine& e = E();
  platform::CloseDevice(e.vxd);
  e.vxd = nullptr;
  e.create = nullptr;
  if (e.library != nullptr) platform::module::Free(e.library);
  e.library = nullptr;
  e.logo.reset();
  platform::UnregisterWindowClass(kTestWindowClass);
  platform::UnregisterWindowClass(kSubTestWindowClass);
  e.running = false;
}

bool TestEngineRunning() {
  return E().running;
}

int OpenDirectDraw(ddraw::IDirectDraw** object, ui::EditBox* trace) {
  *object = CreateObject();
  if (*object == nullptr) {
    if (EngineSwitches().debug != 0 && !E().driverProblem.empty())
      report::AppendLogText(trace, E().driverProblem, 1);
    return kDirectDrawNotFound;
  }
  return platform::GlobalFindAtom(kBoardDriverAtom) ? kBoardDriverFound : kDirectDrawFound;
}

platform::DeviceHandle VxdHandle() {
  return E().vxd;
}

ddraw::HWND EngineMainWindow() {
  return E().mainWindow;
}

const platform::MonoBitmap* EngineLogo() {
  return E().logo ? &*E().logo : nullptr;
}

int EngineScreenWidth() {
  return E().screenWidth;
}
int EngineScreenHeight() {
  return E().screenHeight;
}

}  // namespace engine
