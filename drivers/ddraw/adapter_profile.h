// Display adapter profiles: INI files in the system directory that describe an adapter. The
// format is documented in docs/adapter.md; every value is checked, and a profile with a missing
// or nonsensical value is refused with a text that names the profile, the section and the key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/abi/ddraw.h"

namespace adapter {

enum class TimingMode { Real, Modelled };

struct Profile {
  std::string name;  // the file name as selected, e.g. "TAVO.INI"
  std::string description;

  // [Display]
  int width = 0;
  int height = 0;
  std::string formatCode;  // "5R6G5B", "PAL8", ...
  ddraw::DDPIXELFORMAT displayFormat;

  // [Memory]
  uint32_t videoMemory = 0;  // bytes
  // The size of the physically contiguous pieces the video memory is made of (a power of two,
  // at least 4K); 0: one contiguous block.
  uint32_t fragmentSize = 0;

  // [Alignment] (0: none)
  uint32_t alignBoundarySource = 0;
  uint32_t alignSizeSource = 0;
  uint32_t alignBoundaryDest = 0;
  uint32_t alignSizeDest = 0;
  uint32_t alignStride = 0;  // a power of two

  // [Offscreen]: formats beside the display's own
  std::vector<ddraw::DWORD> offscreenFourCC;
  std::vector<ddraw::DDPIXELFORMAT> offscreenRgb;

  // [Overlay]
  int overlays = 0;
  std::vector<ddraw::DWORD> overlayFourCC;
  std::vector<ddraw::DDPIXELFORMAT> overlayRgb;
  bool overlayStretch = false;
  uint32_t minOverlayStretch = 0;  // thousandths, 0: no limit
  uint32_t maxOverlayStretch = 0;
  bool destColorKey = false;

  // [Blitter]
  bool blt = false;
  bool bltStretch = false;
  bool bltColorConversion = false;
  bool bltColorFill = false;

  // [Driver]
  bool boardDriver = false;
  uint32_t filterCaps = 0;  // kFilterX | kFilterY

  // [Timing]
  TimingMode timing = TimingMode::Real;
  uint32_t overheadMicroseconds = 0;  // per call
  uint32_t bandwidth = 0;             // bytes per microsecond

  bool PaletteDisplay() const;
  int DisplayBits() const { return static_cast<int>(displayFormat.dwRGBBitCount); }
};

// Reads and checks the profile file at path, calling it name in messages. On failure the
// result is false and *error says what is wrong.
bool ReadProfile(const std::string& path, const std::string& name, Profile* profile,
                 std::string* error);

// A format code: "PAL8", "PAL4" or an RGB mask pattern code of digit-letter pairs from the most
// significant bits down ("5R6G5B", "1X5R5G5B", "8X8R8G8B"; R, G and B once each, X for spare
// bits; 8, 16, 24 or 32 bits). False when the code is none of these.
bool ParseFormatCode(std::string_view code, ddraw::DDPIXELFORMAT* format);

// The formats compare by flags, bit count and the R, G, B (or Y, U, V) masks, or the FourCC.
bool SameFormat(const ddraw::DDPIXELFORMAT& a, const ddraw::DDPIXELFORMAT& b);

// The checks of an RGB or YUV format with masks: a bit count of 8, 16, 24 or 32 and three
// non-empty, contiguous, disjoint masks inside it (the fourth disjoint from them).
bool ValidMasks(const ddraw::DDPIXELFORMAT& format);

}  // namespace adapter
