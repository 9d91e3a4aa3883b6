/* The exports of the MPEG decoder's driver library (VOVOZOZU.DRV by default) that the program
 * looks up besides the MCI device the library provides (mci_driver.h):
 *
 *   void InstallCallback(uintptr_t instance, VidprobeDriverMessageCallback callback,
 *                        void* context);
 *   uint32_t GetExtendedStatus(void);
 *
 * InstallCallback is called right after the library is loaded, with the program's instance
 * value, the message callback and the context to pass back, and once more with a null callback
 * and context just before the library is freed, which withdraws the callback. Its result is
 * ignored. GetExtendedStatus is looked up; the program does not call it.
 *
 * The driver reports a message with a number code and a severity level, both used as unsigned
 * 16-bit values, by calling the callback on the program's user-interface thread only (a driver
 * that notices something on a worker thread posts it there, see module_host.h). The callback
 * returns 1 when the message was shown or filtered out, 0 when it could not be shown.
 *
 * C, so that a driver can be written in C as well. */
#ifndef VIDPROBE_MPEG_DRIVER_H
#define VIDPROBE_MPEG_DRIVER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The registry key below HKEY_LOCAL_MACHINE where the program tells the decoder what to use, and
 * its values: the configuration file's path (REG_SZ), 1 while the program tests the decoder
 * (REG_DWORD "Testmode"), and the surface type the decoder shows its pictures on (REG_SZ). */
#define VIDPROBE_DECODER_KEY "System\\CurrentControlSet\\Services\\Class\\Media\\DDrawSurface"
#define VIDPROBE_DECODER_CONFIG_FILE "VidprobeINIFile"
#define VIDPROBE_DECODER_TESTMODE "Testmode"
#define VIDPROBE_DECODER_SURFACE "Surface"

#define VIDPROBE_INSTALL_CALLBACK_ENTRY "InstallCallback"
#define VIDPROBE_GET_EXTENDED_STATUS_ENTRY "GetExtendedStatus"

typedef uint32_t (*VidprobeDriverMessageCallback)(uint32_t code, uint32_t level, void* context);
typedef void (*VidprobeInstallCallbackFn)(uintptr_t instance,
                                          VidprobeDriverMessageCallback callback, void* context);
typedef uint32_t (*VidprobeGetExtendedStatusFn)(void);

#ifdef __cplusplus
}
#endif

#endif
