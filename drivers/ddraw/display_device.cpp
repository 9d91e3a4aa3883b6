// The emulated adapter as the platform's display device: the hooks through which the platform's
// display services paint the test screen's windows into the framebuffer, read the scan-out
// picture and the palette, keep the tick counter on the modelled clock, hand out DirectDraw and
// pass on the display driver's escapes.
#include <algorithm>
#include <cstring>
#include <memory>

#include "ddraw/adapter.h"
#include "ddraw/adapter_core.h"
#include "platform/display/device.h"
#include "platform/window_system.h"

namespace adapter {

namespace {

// Copies the platform's rectangle into a DirectDraw RECT field by field, keeping the left, top,
// right, bottom order of both.
ddraw::RECT ToRect(const VidprobeRect& r) {
  return {r.left, r.top, r.right, r.bottom};
}

// Start is the only hook that passes true to CurrentAdapter; every other hook passes false and
// takes a null result to mean there is no adapter. Any exception is swallowed because the hook has
// no result to report it in.
void Start() {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    CurrentAdapter(true, nullptr);
  } catch (...) {
  }
}

// Returns 1 and fills mode only when a display mode is current and mode is non-null. Otherwise it
// returns 0 and leaves mode untouched.
int GetMode(VidprobeDisplayMode* mode) {
  std::optional<DisplayMode> current = CurrentDisplayMode();
  if (!current || mode == nullptr) return 0;
  *mode = {current->width, current->height, current->bitsPerPixel, current->paletteSize};
  return 1;
}

// Copies at most capacity - 1 bytes plus a terminator and returns the full length, so the caller
// can spot truncation. For example, a 10-character error with capacity 4 yields the first 3
// characters and a terminator, and the call returns 10. A null text or a zero capacity only asks
// for the length.
size_t GetLastError(char* text, size_t capacity) {
  const std::string error = LastError();
  if (text != nullptr && capacity > 0) {
    const size_t copied = std::min(error.size(), capacity - 1);
    std::memcpy(text, error.data(), copied);
    text[copied] = '\0';
  }
  return error.size();
}

// Returns 0, with the outputs unchanged, when there is no adapter or anything throws.
int ScreenSize(int32_t* width, int32_t* height) {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    std::shared_ptr<Adapter> a = CurrentAdapter(false, nullptr);
    if (!a) return 0;
    *width = a->width();
    *height = a->height();
    return 1;
  } catch (...) {
    return 0;
  }
}

// The colour is converted to the screen's pixel value once, then each of the count rectangles is
// filled with that value. No screen change is noted here.
void FillRects(const VidprobeRect* rects, size_t count, uint32_t colour) {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    std::shared_ptr<Adapter> a = CurrentAdapter(false, nullptr);
    if (!a) return;
    Image screen = a->ScreenImage();
    const uint32_t value = PixelFromColour(screen, colour);
    for (size_t i = 0; i < count; ++i) Fill(screen, ToRect(rects[i]), value);
  } catch (...) {
  }
}

// black holds one byte per pixel, row after row with no padding, width * height bytes in all; a
// non-zero byte is a black pixel.
void DrawMonoBitmap(const uint8_t* black, int32_t width, int32_t height, const VidprobeRect* source,
                    const VidprobeRect* dest, const VidprobeRect* clip, size_t clipCount) {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    std::shared_ptr<Adapter> a = CurrentAdapter(false, nullptr);
    if (!a || black == nullptr || width <= 0 || height <= 0) return;
    const int dw = dest->right - dest->left;
    const int dh = dest->bottom - dest->top;
    // Each side of the destination is capped at 16384, which bounds the 32-bit staging picture at
    // 16384 * 16384 pixels.
    if (dw <= 0 || dh <= 0 || dw > 16384 || dh > 16384) return;
    // The bitmap as a 32-bit picture, stretched by the blitter into a picture of the destination's
    // size, which is then copied (converted to the screen's format) through the clip.
    PixelFormat rgb;
    rgb.layout = Layout::Rgb;
    rgb.bitsPerPixel = 32;
    rgb.red = 0x00FF0000;
    rgb.green = 0x0000FF00;
    rgb.blue = 0x000000FF;
    std::vector<uint32_t> from(static_cast<size_t>(width) * height);
    // A zero byte becomes white 0x00FFFFFF and any other byte becomes black 0.
    for (size_t i = 0; i < from.size(); ++i) from[i] = black[i] ? 0 : 0x00FFFFFF;
    std::vector<uint32_t> to(static_cast<size_t>(dw) * dh);
    Image in{rgb, width, height, width * 4, reinterpret_cast<uint8_t*>(from.data()), nullptr};
    Image out{rgb, dw, dh, dw * 4, reinterpret_cast<uint8_t*>(to.data()), nullptr};
    // If stretching the bitmap's source rectangle into the staging picture fails, nothing reaches
    // the screen.
    if (!Blit(out, {0, 0, dw, dh}, in, ToRect(*source), {})) return;
    Image screen = a->ScreenImage();
    for (size_t i = 0; i < clipCount; ++i) {
      const VidprobeRect& r = clip[i];
      // Clip rectangles are in screen coordinates; subtracting the destination's origin gives the
      // matching area of the staging picture. For example, with dest.left 100 and clip left 120,
      // the copy starts at staging column 20.
      ddraw::RECT within{r.left - dest->left, r.top - dest->top, r.right - dest->left,
                         r.bottom - dest->top};
      Blit(screen, ToRect(r), out, within, {});
    }
  } catch (...) {
  }
}

// Fills pixels with the scan-out picture of rect and returns 1, or returns 0 when ScanOut yields
// nothing.
int ScanOutInto(const VidprobeRect* rect, uint32_t* pixels) {
  std::vector<uint32_t> picture = ScanOut(ToRect(*rect));
  if (picture.empty()) return 0;
  std::copy(picture.begin(), picture.end(), pixels);
  return 1;
}

// Copies at most capacity entries, with a negative capacity counted as 0, and returns the
// palette's full size. A call with capacity 0 therefore only asks for the size.
int32_t ReadPalette(uint32_t* entries, int32_t capacity) {
  std::vector<uint32_t> palette = ScreenPalette();
  const size_t copied = std::min(palette.size(), static_cast<size_t>(std::max(capacity, 0)));
  std::copy_n(palette.begin(), copied, entries);
  return static_cast<int32_t>(palette.size());
}

// Accepts only SYSPAL_STATIC or SYSPAL_NOSTATIC, and only while the adapter has a hardware
// palette. It returns the previous use, or 0 when it refuses.
int32_t SetPaletteUse(int32_t use) {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    std::shared_ptr<Adapter> a = CurrentAdapter(false, nullptr);
    if (!a || a->hardwarePalette().empty() ||
        (use != platform::SYSPAL_STATIC && use != platform::SYSPAL_NOSTATIC))
      return 0;
    int previous = a->systemPaletteUse;
    a->systemPaletteUse = use;
    // The reserved colours are (again) the system's.
    std::vector<uint32_t> defaults = DefaultPalette(static_cast<int>(a->hardwarePalette().size()));
    // Whichever use is chosen, the reserved indexes are overwritten from a default palette of the
    // hardware palette's own size, so each index maps to its default entry.
    for (int i : a->ReservedPaletteIndexes()) a->hardwarePalette()[i] = defaults[i];
    return previous;
  } catch (...) {
    return 0;
  }
}

// Writes entries from first onward, skipping reserved indexes and stopping at the palette's end,
// and returns how many it wrote. For example, with 256 entries, first 250 and count 10, only
// indexes 250 to 255 are tried, so at most 6 are written.
int32_t RealizePalette(int32_t first, const uint32_t* entries, int32_t count) {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    std::shared_ptr<Adapter> a = CurrentAdapter(false, nullptr);
    if (!a || first < 0) return 0;
    std::vector<uint32_t>& palette = a->hardwarePalette();
    std::vector<int> fixed = a->ReservedPaletteIndexes();
    int realized = 0;
    for (size_t i = 0; i < static_cast<size_t>(std::max(count, 0)) && first + i < palette.size();
         ++i) {
      int index = static_cast<int>(first + i);
      if (std::find(fixed.begin(), fixed.end(), index) != fixed.end()) continue;
      // Clears the top byte, keeping only the 24-bit colour.
      palette[index] = entries[i] & 0x00FFFFFFu;
      ++realized;
    }
    return realized;
  } catch (...) {
    return 0;
  }
}

// The table is initialised by position: its own size first, then the hooks in the field order of
// VidprobeDisplayDevice. Reordering entries would wire hooks to the wrong fields.
const VidprobeDisplayDevice kDevice = {
    sizeof(VidprobeDisplayDevice),
    Start,
    GetMode,
    GetLastError,
    /*setDesktopSize=*/[](int32_t width, int32_t height) { SetDisplaySize(width, height); },
    ScreenSize,
    FillRects,
    DrawMonoBitmap,
    ScanOutInto,
    ReadPalette,
    SetPaletteUse,
    RealizePalette,
    /*timeModelled=*/[]() -> int { return ModelledTiming() ? 1 : 0; },
    ModelledMicroseconds,
    AdvanceModelledTime,
    /*directDrawCreate=*/
    [](void* driver, void** object, void* outer) {
      // Adapts the hook's untyped out-pointer to the IDirectDraw** that CreateDirectDraw takes.
      return CreateDirectDraw(driver, reinterpret_cast<ddraw::IDirectDraw**>(object), outer);
    },
    ChargeMemoryWrite,
    Escape,
    /*memoryInfo=*/
    [](const void* address, size_t length, uint64_t* physicalAddress, int* contiguous) -> int {
      // MemoryInfo reports contiguity as a bool, which this hook turns into 1 or 0. When
      // MemoryInfo fails, the hook returns 0 and leaves contiguous untouched.
      bool whole = false;
      if (!MemoryInfo(address, length, physicalAddress, &whole)) return 0;
      *contiguous = whole ? 1 : 0;
      return 1;
    },
};

}  // namespace

// Returns the single static table, which lives as long as the process.
const VidprobeDisplayDevice& DisplayDevice() {
  return kDevice;
}

void NoteScreenChange() {
  platform::NoteScreenChange();
}

}  // namespace adapter
