// Installing the machine's display device (platform/abi/display_device.h), and what a device in
// the process uses of the display services. The program installs its display hardware at start;
// until then, and after it is taken away, the dummy display answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/abi/display_device.h"
#include "platform/abi/module_host.h"

namespace platform {

using DisplayDevice = VidprobeDisplayDevice;

// Installs a display device; nullptr puts the dummy display back. The table must stay valid
// while it is installed. Returns the device installed before.
const DisplayDevice* SetDisplayDevice(const DisplayDevice* device);
// The dummy display's table: for a device that wants to keep some of the dummy's hooks.
const DisplayDevice& DummyDisplayDevice();

// The lock of the display services (recursive). The hooks are called with it held; a device
// takes it around its own work, so that a change of the windows and what it paints are one step
// for every other thread.
std::recursive_mutex& DisplayLock();

// Called by the device when what the screen shows has changed (the framebuffer, an overlay, the
// palette): counts the change and tells the observer (window_system.h).
void NoteScreenChange();

// DirectDrawCreate of the installed display device (a DirectDraw HRESULT).
int32_t CreateDirectDraw(void* driver, void** object, void* outer);

// What the installed display device knows of the memory at address (length bytes; 0: the address
// alone): the physical address of its first byte and whether the range is physically contiguous.
// False when the memory is not the device's or it cannot tell (always with the dummy display).
bool DisplayMemoryInfo(const void* address, size_t length, uint64_t* physicalAddress,
                       bool* contiguous);


}  // namespace platform
