#include "engine/surface_types.h"

#include <algorithm>
#include <cstdint>

namespace engine {

using ddraw::DDPIXELFORMAT;
using ddraw::DDSURFACEDESC;
using ddraw::DWORD;

namespace {

// Kinds and format names compare without regard to letter case (ASCII). The grammar stays free of
// the platform's libraries, so that the decoder module can link it as well as the program.
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

constexpr DWORD kOffscreenCaps = ddraw::DDSCAPS_OFFSCREENPLAIN | ddraw::DDSCAPS_VIDEOMEMORY;
constexpr DWORD kOverlayCaps = ddraw::DDSCAPS_OVERLAY | ddraw::DDSCAPS_VIDEOMEMORY;
constexpr DWORD kPrimaryCaps = ddraw::DDSCAPS_PRIMARYSURFACE | ddraw::DDSCAPS_VIDEOMEMORY;
constexpr DWORD kTypeFlags =
    ddraw::DDSD_CAPS | ddraw::DDSD_HEIGHT | ddraw::DDSD_WIDTH | ddraw::DDSD_PIXELFORMAT;
constexpr DWORD kNamedFormats = ddraw::DDPF_FOURCC | ddraw::DDPF_RGB | ddraw::DDPF_YUV;
constexpr DWORD kPalette8Flags = ddraw::DDPF_PALETTEINDEXED8 | ddraw::DDPF_RGB;
constexpr DWORD kPalette4Flags = ddraw::DDPF_PALETTEINDEXED4 | ddraw::DDPF_RGB;

struct FourCCEntry {
  DWORD code;
  int bits;
};

constexpr DWORD Code(const char (&text)[5]) {
  return ddraw::MakeFourCC(text[0], text[1], text[2], text[3]);
}

// The FourCC codes the program knows. The codes with 0 bits are compressed or otherwise not
// drawable formats: they stand here for completeness and are not testable.
constexpr FourCCEntry kFourCCTable[] = {
    {Code("YUY2"), 16}, {Code("YUYV"), 16}, {Code("YVYU"), 16}, {Code("UYVY"), 16},
    {Code("CYUV"), 16}, {Code("ULTI"), 16}, {Code("PHMO"), 16}, {Code("VDCT"), 16},
    {Code("YVU2"), 9},  {Code("IF09"), 9},  {Code("AUR2"), 8},  {Code("AURA"), 6},
    {Code("IV31"), 0},  {Code("RT21"), 0},  {Code("YU92"), 0},  {Code("FVF1"), 0},
    {Code("YUV8"), 0},  {Code("YUV9"), 0},  {Code("CVID"), 0},  {Code("JPEG"), 0},
    {Code("MRLE"), 0},  {Code("MJPG"), 0},  {Code("CHAM"), 0},  {Code("VIDS"), 0},
    {Code("MSCV"), 0},
};

// Reads a mask pattern code of 6 or 8 characters into an RGB or YUV format. Field widths are
// single digits 0 to 8, so no field is wider than a byte and the total stays within 32 bits; a
// width of 9 or a character that is no digit refuses the code.
bool ParseMaskPatternCode(std::string_view code, DDPIXELFORMAT* format) {
  if (code.size() != 6 && code.size() != 8) return false;
  char pairs[8] = {0, 0, 0, 0, 0, 0, '0', 'X'};
  std::copy(code.begin(), code.end(), pairs);

  unsigned total = 0;
  for (int i = 0; i < 4; ++i) {
    char width = pairs[2 * i];
    if (width < '0' || width > '8') return false;
    total += static_cast<unsigned>(width - '0');
  }
  // Masks by letter: R, G, B, Y, U, V, X; any other letter takes only its width.
  constexpr std::string_view kLetters = "RGBYUVX";
  DWORD masks[7] = {};
  bool rgb = false;
  bool yuv = false;
  unsigned end = 0;  // bits from the left up to the end of the field
  for (int i = 0; i < 4; ++i) {
    const unsigned width = static_cast<unsigned>(pairs[2 * i] - '0');
    end += width;
    const size_t letter = kLetters.find(pairs[2 * i + 1]);
    if (letter == std::string_view::npos) continue;
    // The last field of a letter sets its mask.
    masks[letter] = static_cast<DWORD>(((uint64_t{1} << width) - 1) << (total - end));
    if (letter < 3) rgb = true;
    if (letter >= 3 && letter < 6) yuv = true;
  }
  if (rgb && yuv) return false;
  const DWORD* fields = rgb ? masks : masks + 3;
  format->dwFlags = rgb ? ddraw::DDPF_RGB : ddraw::DDPF_YUV;
  format->dwRGBBitCount = total;
  format->dwRBitMask = fields[0];
  format->dwGBitMask = fields[1];
  format->dwBBitMask = fields[2];
  format->dwRGBAlphaBitMask = masks[6];
  return true;
}

}  // namespace

DWORD SurfaceKind(const DDSURFACEDESC& desc) {
  return desc.ddsCaps.dwCaps & kSurfaceKindMask;
}

const char* MaskLetters(const DDPIXELFORMAT& format) {
  return (format.dwFlags & ddraw::DDPF_RGB) != 0 ? "RGB" : "YUV";
}

bool NamesSurfaceType(const DDSURFACEDESC& desc) {
  if (SurfaceKind(desc) == ddraw::DDSCAPS_PRIMARYSURFACE) return true;
  return (desc.dwFlags & ddraw::DDSD_PIXELFORMAT) != 0 &&
         (desc.ddpfPixelFormat.dwFlags & kNamedFormats) != 0;
}

int FourCCBitDepth(DWORD fourCC) {
  for (const FourCCEntry& entry : kFourCCTable) {
    if (entry.code == fourCC) return entry.bits;
  }
  return 0;
}

int PixelFormatBitDepth(const DDPIXELFORMAT& format) {
  if ((format.dwFlags & ddraw::DDPF_FOURCC) != 0) return FourCCBitDepth(format.dwFourCC);
  if ((format.dwFlags & (ddraw::DDPF_RGB | ddraw::DDPF_YUV)) != 0)
    return static_cast<int>(format.dwRGBBitCount);
  return 0;
}

DWORD TextToFourCC(std::string_view text) {
  if (text.empty() || text.size() > 4) return 0;
  char c[4] = {0, 0, 0, 0};
  std::copy(text.begin(), text.end(), c);
  return ddraw::MakeFourCC(c[0], c[1], c[2], c[3]);
}

std::string FourCCToText(DWORD fourCC) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    char c = static_cast<char>((fourCC >> (8 * i)) & 0xFF);
    if (c == '\0') break;
    text += c;
  }
  return text;
}

bool ParseSurfaceTypeGrammar(std::string_view name, bool noVideoMemory, DDSURFACEDESC* desc) {
  if (desc == nullptr || name.size() > kMaxSurfaceTypeName) return false;
  size_t kindEnd = name.find('_');
  if (kindEnd == std::string_view::npos) return false;
  std::string_view kind = name.substr(0, kindEnd);
  std::string_view format = name.substr(kindEnd + 1);
  format = format.substr(0, format.find('_'));  // a second "_" ends the format

  DDSURFACEDESC result;
  result.dwSize = sizeof(DDSURFACEDESC);
  result.dwFlags = kTypeFlags;
  result.dwWidth = kSurfaceWidth;
  result.dwHeight = kSurfaceHeight;
  DDPIXELFORMAT& pixels = result.ddpfPixelFormat;
  pixels.dwSize = sizeof(DDPIXELFORMAT);

  const bool primary = SameLetters(kind, "PRI");
  if (primary) {
    result.ddsCaps.dwCaps = kPrimaryCaps;
  } else if (SameLetters(kind, "OFF")) {
    result.ddsCaps.dwCaps = noVideoMemory ? ddraw::DDSCAPS_OFFSCREENPLAIN : kOffscreenCaps;
  } else if (SameLetters(kind, "OVL")) {
    result.ddsCaps.dwCaps = kOverlayCaps;
  } else {
    return false;
  }

  DWORD fourCC = TextToFourCC(format);
  if (FourCCBitDepth(fourCC) != 0) {
    if (primary) return false;  // the display never runs in a FourCC format
    pixels.dwFlags = ddraw::DDPF_FOURCC;
    pixels.dwFourCC = fourCC;
    *desc = result;
    return true;
  }
  if (SameLetters(format, "PAL8")) {
    pixels.dwFlags = kPalette8Flags;
    pixels.dwRGBBitCount = 8;
  } else if (SameLetters(format, "PAL4")) {
    pixels.dwFlags = kPalette4Flags;
    pixels.dwRGBBitCount = 4;
  } else if (!ParseMaskPatternCode(format, &pixels)) {
    return false;
  }
  *desc = result;
  return true;
}

std::string MaskPattern(const DDPIXELFORMAT& format) {
  const DWORD bits = format.dwRGBBitCount;
  const size_t length = std::min<size_t>(bits, kMaxSurfaceTypeName);
  const char* letters = MaskLetters(format);
  const DWORD masks[3] = {format.dwRBitMask, format.dwGBitMask, format.dwBBitMask};
  std::string pattern(length, 'X');
  for (size_t i = 0; i < length; ++i) {
    const DWORD bit = bits - 1 - static_cast<DWORD>(i);
    if (bit >= 32) continue;  // above every mask
    for (int k = 0; k < 3; ++k) {
      if (((masks[k] >> bit) & 1) != 0) pattern[i] = letters[k];
    }
  }
  return pattern;
}

std::string MaskPatternCode(const DDPIXELFORMAT& format) {
  const std::string pattern = MaskPattern(format);
  std::string code;
  for (size_t start = 0; start < pattern.size();) {
    size_t end = pattern.find_first_not_of(pattern[start], start);
    if (end == std::string::npos) end = pattern.size();
    code += std::to_string(end - start);
    code += pattern[start];
    start = end;
  }
  return code;
}

std::string SurfaceTypeName(const DDSURFACEDESC& desc) {
  if (!NamesSurfaceType(desc)) return std::string();
  std::string name;
  switch (SurfaceKind(desc)) {
    case ddraw::DDSCAPS_OFFSCREENPLAIN:
      name = "OFF_";
      break;
    case ddraw::DDSCAPS_OVERLAY:
      name = "OVL_";
      break;
    case ddraw::DDSCAPS_PRIMARYSURFACE:
      name = "PRI_";
      break;
    default:
      return std::string();
  }
  const DDPIXELFORMAT& format = desc.ddpfPixelFormat;
  if ((format.dwFlags & ddraw::DDPF_FOURCC) != 0) {
    name += FourCCToText(format.dwFourCC);
  } else if ((format.dwFlags & ddraw::DDPF_PALETTEINDEXED8) != 0) {
    name += "PAL8";
  } else if ((format.dwFlags & ddraw::DDPF_PALETTEINDEXED4) != 0) {
    name += "PAL4";
  } else {
    name += MaskPatternCode(format);
  }
  if (name.size() > kMaxSurfaceTypeName) name.resize(kMaxSurfaceTypeName);
  return name;
}

}  // namespace engine
