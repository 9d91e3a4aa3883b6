// The host table the process gives the modules it loads: its display's DirectDraw, atoms and
// clock, tasks for the user-interface thread, registry reads and windows of the test screen.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/atoms.h"
#include "platform/clock.h"
#include "platform/display/device.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/tasks.h"
#include "platform/window_system.h"

namespace platform::module {
namespace {

int PostTask(void (*task)(void*), void* data) {
  if (task == nullptr) return 0;
  return tasks::Post([task, data] { task(data); }) ? 1 : 0;
}

void TaskSource(int32_t delta) {
  if (delta > 0) tasks::BeginSource();
  if (delta < 0) tasks::EndSource();
}

int32_t RegQueryValue(const char* key, const char* name, uint32_t* type, void* data,
                      uint32_t* size) {
  if (key == nullptr || type == nullptr || size == nullptr) return registry::kErrorInvalidParameter;
  try {
    registry::KeyPtr opened;
    if (long error = registry::OpenKey(key, registry::Access::Read, &opened)) return error;
    registry::Value value;
    if (long error = registry::QueryValue(opened.get(), name == nullptr ? "" : name, &value))
      return error;
    *type = value.type;
    const uint32_t length = static_cast<uint32_t>(value.data.size());
    const bool fits = data != nullptr && length <= *size;
    *size = length;
    if (!fits) return data == nullptr ? 0 : registry::kErrorMoreData;
    std::copy(value.data.begin(), value.data.end(), static_cast<uint8_t*>(data));
    return 0;
  } catch (...) {
    return registry::kErrorRegistryIo;
  }
}

// Windows of modules get a class for each background colour, made on first use.
uintptr_t CreateModuleWindow(const char* title, int32_t x, int32_t y, int32_t width, int32_t height,
                             uint32_t background) {
  try {
    char name[40];
    std::snprintf(name, sizeof(name), "VidprobeModuleWindow%06X",
                  static_cast<unsigned>(background & 0xFFFFFF));
    WindowClass windowClass;
    windowClass.name = name;
    windowClass.background = background & 0xFFFFFF;
    RegisterWindowClass(windowClass);  // false when it exists already
    return CreateScreenWindow(name, title == nullptr ? "" : title, WS_POPUP | WS_VISIBLE, x, y,
                              width, height, 0);
  } catch (...) {
    return 0;
  }
}

int DestroyModuleWindow(uintptr_t window) {
  return DestroyScreenWindow(window) ? 1 : 0;
}

int ScreenWindowRect(uintptr_t window, VidprobeRect* rect) {
  RECT found{};
  if (rect == nullptr || !GetScreenWindowRect(window, &found)) return 0;
  *rect = {found.left, found.top, found.right, found.bottom};
  return 1;
}

int32_t VisibleRects(uintptr_t window, VidprobeRect* rects, int32_t max) {
  try {
    const std::vector<RECT> visible = VisibleScreenRects(window);
    for (int32_t i = 0; i < max && rects != nullptr && static_cast<size_t>(i) < visible.size(); ++i)
      rects[i] = {visible[i].left, visible[i].top, visible[i].right, visible[i].bottom};
    return static_cast<int32_t>(visible.size());
  } catch (...) {
    return 0;
  }
}

int MemoryInfo(const void* address, size_t length, uint64_t* physicalAddress, int* contiguous) {
  uint64_t physical = 0;
  bool whole = false;
  if (!DisplayMemoryInfo(address, length, &physical, &whole)) return 0;
  if (physicalAddress != nullptr) *physicalAddress = physical;
  if (contiguous != nullptr) *contiguous = whole ? 1 : 0;
  return 1;
}

}  // namespace

const VidprobeModuleHost& HostTable() {
  static const VidprobeModuleHost host = {
      sizeof(VidprobeModuleHost),
      CreateDirectDraw,
      /*findAtom=*/[](const char* name) { return name != nullptr && GlobalFindAtom(name) ? 1 : 0; },
      /*getTickCount=*/[] { return GetTickCount(); },
      PostTask,
      TaskSource,
      RegQueryValue,
      CreateModuleWindow,
      DestroyModuleWindow,
      ScreenWindowRect,
      VisibleRects,
      /*sleep=*/[](uint32_t milliseconds) { Sleep(milliseconds); },
      MemoryInfo,
  };
  return host;
}

}  // namespace platform::module
