// Shows decoded pictures through one surface type of the display's DirectDraw (DDRAW.DLL's
// published interfaces, reached through the host table): an overlay shown over a window's area
// where the screen holds the destination colour key, an off-screen surface blitted into the
// window through a clipper, or the primary surface (the screen) written directly where the window
// can be seen. Each picture is converted into the surface's format with libswscale.
//
// Made and given its window on the user-interface thread; Present is called from the device's
// decoding thread (the display's lock makes each DirectDraw call one step).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/abi/module_host.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

struct AVFrame;

namespace vovozozu {

// The driver message codes of what goes wrong while the output is made (the program shows the
// text of message 200 + code).
namespace code {
inline constexpr uint32_t kDciFragmented = 64;  // an overlay's memory
inline constexpr uint32_t kCannotCreateDirectDraw = 71;
inline constexpr uint32_t kCannotCreateOffscreen = 72;
inline constexpr uint32_t kCannotCreatePrimary = 73;
inline constexpr uint32_t kCannotLockOffscreen = 74;
inline constexpr uint32_t kOffscreenFragmented = 76;
inline constexpr uint32_t kCannotLockPrimary = 77;
inline constexpr uint32_t kPrimaryFragmented = 79;
inline constexpr uint32_t kNoValidPrimaryFormat = 80;
inline constexpr uint32_t kCannotCreateClipper = 82;
inline constexpr uint32_t kCannotAttachClipper = 83;
inline constexpr uint32_t kCannotCreateOverlay = 92;
inline constexpr uint32_t kInitFailed = 49;  // no usable surface type name
}  // namespace code

enum class OutputKind { Primary, Offscreen, Overlay };

class VideoOutput {
 public:
  ~VideoOutput();
  VideoOutput(const VideoOutput&) = delete;
  VideoOutput& operator=(const VideoOutput&) = delete;

  // Makes the surfaces of the type for pictures of width x height. 0, or the driver message code
  // of what failed.
  static uint32_t Create(const VidprobeModuleHost& host, std::string_view typeName, int width,
                         int height, std::unique_ptr<VideoOutput>* out);

  OutputKind kind() const;
  // The format libswscale converts each picture into: the surface's (for the primary output,
  // the screen's).
  AVPixelFormat PixelFormat() const;
  // The colour (0x00BBGGRR) a window of this output is to be painted with: the overlay's
  // destination key, black for the others.
  uint32_t WindowBackground() const;
  // The size of the screen (the primary surface).
  bool ScreenSize(int* width, int* height) const;
  // The window the pictures go into (a window of the test screen). User-interface thread.
  bool SetWindow(uintptr_t window);
  // Converts the picture into the surface and shows it in the window, stretched to the window's
  // size. False when the surface could not be written.
  bool Present(const AVFrame& frame);
  // Takes the overlay off the screen (when playing stops the last picture stays otherwise).
  void Hide();

 private:
  VideoOutput();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vovozozu
