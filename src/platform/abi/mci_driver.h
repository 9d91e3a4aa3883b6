/* The interface between the MCI command-string interpreter (platform/mci.h) and the driver
 * modules of MCI device types. Plain C, so a driver can be written in C or C++.
 *
 * A driver module is a shared object named in section [mci] of SYSTEM.INI in the Windows
 * directory ("mpegvideo=VOVOZOZU.DRV"). It exports one function, VidprobeMciDriver, which the
 * interpreter calls with a request and a reply block:
 *
 *   uint32_t VidprobeMciDriver(const VidprobeMciRequest* request, VidprobeMciReply* reply);
 *
 * It returns 0 or an MCI error number: one of the platform's numbers (256 to 511, see
 * docs/mci.md) or a number of the driver's own from VIDPROBE_MCI_DRIVER_ERROR_BASE (512) to
 * 65535, whose text the driver gives for VIDPROBE_MCI_ERROR_TEXT.
 *
 * The interpreter handles open, close, aliases, "notify" and "wait" itself and passes every other
 * verb to the driver as VIDPROBE_MCI_COMMAND with the words that follow the device name. Every
 * request comes from the program's user-interface thread, never from two places at once; a
 * driver may call the notify function (see below) from inside a request or later, but also only
 * on that thread: a driver that works on a thread of its own posts the call there (postTask of
 * the host table, module_host.h). A driver must not send command
 * strings while it handles a request (such a command fails with MCIERR_INTERNAL).
 *
 * Texts are single-byte Windows-1252 and end with a zero. A pointer in a request is valid only
 * during the call. */
#ifndef VIDPROBE_PLATFORM_MCI_DRIVER_H
#define VIDPROBE_PLATFORM_MCI_DRIVER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The name of the driver's entry point. */
#define VIDPROBE_MCI_DRIVER_ENTRY "VidprobeMciDriver"

/* request->message */
enum {
  /* A device of the driver's type is opened. deviceType, element (or NULL), elementPath (or
   * NULL), alias, the words the interpreter did not take (arguments) and the flags are given.
   * The driver sets reply->deviceData to its state for the device (or leaves it NULL); every
   * later request for the device carries it. An error means the device is not opened; no
   * VIDPROBE_MCI_CLOSE follows. */
  VIDPROBE_MCI_OPEN = 1,
  /* The device is closed (by "close NAME", "close all" or at program end). The driver frees
   * its state; it must not call notify for the device's requests any more. Whatever the
   * driver returns, the device is gone afterwards. */
  VIDPROBE_MCI_CLOSE = 2,
  /* Any other verb: "play", "stop", "pause", "resume", "status", "info", "window", "seek",
   * "set", ... verb is lower case; arguments are the words after the device name, "notify" and
   * "wait" taken out. A verb the device does not know gives MCIERR_UNRECOGNIZED_COMMAND (261),
   * a word it does not know MCIERR_UNRECOGNIZED_KEYWORD (259). */
  VIDPROBE_MCI_COMMAND = 3,
  /* The text of one of the driver's own error numbers (errorNumber, 512 to 65535) in
   * language, written to reply->text, asked for right after the request that returned it.
   * deviceData is that of the device, or NULL when the error came from a failed open or from a
   * close. Returns 0 when it wrote a text. */
  VIDPROBE_MCI_ERROR_TEXT = 4
};

/* request->flags */
#define VIDPROBE_MCI_FLAG_NOTIFY 0x1u    /* the command carried "notify" (see notifyTag) */
#define VIDPROBE_MCI_FLAG_WAIT 0x2u      /* "wait": finish the work before returning */
#define VIDPROBE_MCI_FLAG_SHAREABLE 0x4u /* open: "shareable" */

/* Notification results, the values posted as wParam of MM_MCINOTIFY. */
#define VIDPROBE_MCI_NOTIFY_SUCCESSFUL 0x1u /* the command's work ended normally */
#define VIDPROBE_MCI_NOTIFY_SUPERSEDED 0x2u /* another command with notify came first */
#define VIDPROBE_MCI_NOTIFY_ABORTED 0x4u    /* the work was cut short (stop, close, a new play) */
#define VIDPROBE_MCI_NOTIFY_FAILURE 0x8u    /* the work failed after the command returned */

/* The first number of a driver's own errors. */
#define VIDPROBE_MCI_DRIVER_ERROR_BASE 512u

/* Reports the end of the work of a command that asked for a notification: notifyTag is the
 * request's, notifyFlag one of VIDPROBE_MCI_NOTIFY_*. A tag counts once; a tag that was
 * reported, superseded or whose device was closed is ignored, so a late or second report does
 * no harm. */
typedef void (*VidprobeMciNotifyFunction)(uint32_t notifyTag, uint32_t notifyFlag);

typedef struct VidprobeMciRequest {
  uint32_t size;     /* sizeof(VidprobeMciRequest): later versions only append fields */
  uint32_t message;  /* VIDPROBE_MCI_OPEN ... */
  uint32_t deviceId; /* the interpreter's id of the device, 1 upward */
  uint32_t flags;    /* VIDPROBE_MCI_FLAG_* */
  void* deviceData;  /* what the driver set at open */

  const char* deviceType;  /* the device type as SYSTEM.INI names it, lower case ("mpegvideo") */
  const char* alias;       /* the name the device is known by: the alias, else the element, else
                              the type */
  const char* element;     /* open: the element (a file name) as the command gave it, or NULL */
  const char* elementPath; /* open: the element as a path for the file system's calls (separators
                              made native, letter case matched inside the machine root, UTF-8),
                              or NULL */

  const char* verb; /* command: the verb in lower case ("play") */
  uint32_t argumentCount;
  const char* const* arguments; /* open and command: the remaining words in their order, quotes
                                   removed, letter case as given */

  /* notify flag set: the tag to report with notify() when the work ends. The driver either
   * finishes the work before returning (the interpreter then reports success itself, unless the
   * driver already reported the tag) or sets reply->pending and reports later. */
  uint32_t notifyTag;
  VidprobeMciNotifyFunction notify; /* always set */

  uint32_t errorNumber; /* error text: the driver's number (512 to 65535) */
  const char* language; /* "en" or "de": the language of texts the driver writes */
} VidprobeMciRequest;

typedef struct VidprobeMciReply {
  uint32_t size;    /* sizeof(VidprobeMciReply) */
  char* text;       /* the answer ("stopped", "352 288"), zero-terminated; empty when none */
  size_t textSize;  /* room in text, the zero included */
  void* deviceData; /* open: the driver's state for the device */
  uint32_t pending; /* command with notify: 1 when the driver will report notifyTag later */
} VidprobeMciReply;

typedef uint32_t (*VidprobeMciDriverFunction)(const VidprobeMciRequest* request,
                                              VidprobeMciReply* reply);

#ifdef __cplusplus
}
#endif

#endif /* VIDPROBE_PLATFORM_MCI_DRIVER_H */
