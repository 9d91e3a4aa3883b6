// The Media Control Interface: command strings sent to multimedia devices, their error texts,
// and the notifications that tell a window when a device's work has ended.
//
// A command string is "verb device [words...]": "open mpegvideo!/data/clip.mpg alias mympeg",
// "play mympeg notify", "close mympeg". The interpreter opens and closes devices and keeps
// their names and ids; every other verb goes to the driver module of the device's type, which
// SYSTEM.INI names in section [mci] (see mci_driver.h and docs/mci.md).
//
// Everything here runs on the program's user-interface thread; a driver that works on a thread of
// its own reports back by posting to that thread. Failures are returned as MCI error numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform::mci {

// Error numbers (the published MCI values).
inline constexpr uint32_t MCIERR_BASE = 256;
inline constexpr uint32_t MCIERR_INVALID_DEVICE_ID = MCIERR_BASE + 1;
inline constexpr uint32_t MCIERR_UNRECOGNIZED_KEYWORD = MCIERR_BASE + 3;
inline constexpr uint32_t MCIERR_UNRECOGNIZED_COMMAND = MCIERR_BASE + 5;
inline constexpr uint32_t MCIERR_HARDWARE = MCIERR_BASE + 6;
inline constexpr uint32_t MCIERR_INVALID_DEVICE_NAME = MCIERR_BASE + 7;
inline constexpr uint32_t MCIERR_OUT_OF_MEMORY = MCIERR_BASE + 8;
inline constexpr uint32_t MCIERR_DEVICE_OPEN = MCIERR_BASE + 9;
inline constexpr uint32_t MCIERR_CANNOT_LOAD_DRIVER = MCIERR_BASE + 10;
inline constexpr uint32_t MCIERR_MISSING_COMMAND_STRING = MCIERR_BASE + 11;
inline constexpr uint32_t MCIERR_MISSING_STRING_ARGUMENT = MCIERR_BASE + 13;
inline constexpr uint32_t MCIERR_BAD_INTEGER = MCIERR_BASE + 14;
inline constexpr uint32_t MCIERR_MISSING_PARAMETER = MCIERR_BASE + 17;
inline constexpr uint32_t MCIERR_UNSUPPORTED_FUNCTION = MCIERR_BASE + 18;
inline constexpr uint32_t MCIERR_FILE_NOT_FOUND = MCIERR_BASE + 19;
inline constexpr uint32_t MCIERR_DEVICE_NOT_READY = MCIERR_BASE + 20;
inline constexpr uint32_t MCIERR_INTERNAL = MCIERR_BASE + 21;
inline constexpr uint32_t MCIERR_DRIVER = MCIERR_BASE + 22;
inline constexpr uint32_t MCIERR_CANNOT_USE_ALL = MCIERR_BASE + 23;
inline constexpr uint32_t MCIERR_EXTENSION_NOT_FOUND = MCIERR_BASE + 25;
inline constexpr uint32_t MCIERR_FLAGS_NOT_COMPATIBLE = MCIERR_BASE + 28;
inline constexpr uint32_t MCIERR_DUPLICATE_ALIAS = MCIERR_BASE + 33;
inline constexpr uint32_t MCIERR_MISSING_DEVICE_NAME = MCIERR_BASE + 36;
inline constexpr uint32_t MCIERR_NO_CLOSING_QUOTE = MCIERR_BASE + 38;
inline constexpr uint32_t MCIERR_DUPLICATE_FLAGS = MCIERR_BASE + 39;
inline constexpr uint32_t MCIERR_NO_WINDOW = MCIERR_BASE + 90;
inline constexpr uint32_t MCIERR_CREATEWINDOW = MCIERR_BASE + 91;
// A driver's own errors start here. SendString returns them with the device id in the high
// word (device id << 16 | number), so that GetErrorString can find the driver's text.
inline constexpr uint32_t MCIERR_CUSTOM_DRIVER_BASE = MCIERR_BASE + 256;

// The notification message and its wParam values.
inline constexpr uint32_t MM_MCINOTIFY = 0x03B9;
inline constexpr uint32_t MCI_NOTIFY_SUCCESSFUL = 0x0001;
inline constexpr uint32_t MCI_NOTIFY_SUPERSEDED = 0x0002;
inline constexpr uint32_t MCI_NOTIFY_ABORTED = 0x0004;
inline constexpr uint32_t MCI_NOTIFY_FAILURE = 0x0008;

// Sends a command string. Returns 0 or an MCI error number. When returnText is given it receives
// the device's answer (the device id for "open"), at most returnSize - 1 characters; a longer
// answer is cut and the command still counts as carried out. On failure it is empty.
// With "notify" in the command and a callbackWindow other than 0, the notify handler is called
// for that window when the command's work ends (at once for most commands, when the media ends
// for "play").
uint32_t SendString(std::string_view command, std::string* returnText, size_t returnSize,
                    uintptr_t callbackWindow);

// The text of an error number in the current language, at most size - 1 characters. True for
// a number the platform or a driver has a text for; an unknown number gives a general text that
// names the number, and false. A size of 0 gives the empty text and false.
bool GetErrorString(uint32_t error, std::string* text, size_t size);

// The id of an open device by its name (alias), without regard to letter case; 0 when no device
// of that name is open.
uint32_t GetDeviceId(std::string_view name);

// Receives the notifications: the callback window, one of the MCI_NOTIFY_* values and the
// device's id. The user interface installs a handler that posts MM_MCINOTIFY (wParam = the
// flag, lParam = the id) to the window. Without a handler notifications are dropped. The handler
// is called outside any command in progress (after SendString has done its work, or when a
// driver reports later), so it may send commands itself.
using NotifyHandler = std::function<void(uintptr_t window, uint32_t notifyFlag, uint32_t deviceId)>;
void SetNotifyHandler(NotifyHandler handler);

// Closes every open device, as "close all" does (at program end).
void CloseAll();

}  // namespace platform::mci
