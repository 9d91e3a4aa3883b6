// Surface type names: the grammar of the names of the surface types the program tests
// (OVL_YUY2, OFF_5R6G5B, PRI_PAL8, ...), how a name becomes a DirectDraw surface description of
// the test picture size and back, and the bit depths of pixel formats. Pure functions: nothing
// here asks DirectDraw or reads the configuration.
//
// A name is a kind, "_" and a format, and everything after a second "_" is ignored. The kind is
// PRI, OFF or OVL in any case. The format is a FourCC of the table (exact case), PAL8 or PAL4 (any
// case), or a mask pattern code: four pairs of a field width (a digit 0 to 8) and a letter, most
// significant field first (R, G, B or Y, U, V; X for spare bits; any other letter takes only its
// width). A code of three pairs gets "0X" as its fourth.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/abi/ddraw.h"

namespace engine {

// The test pictures' size: every surface type has it, and every draw takes it as its source
// rectangle.
inline constexpr ddraw::DWORD kSurfaceWidth = 352;
inline constexpr ddraw::DWORD kSurfaceHeight = 288;

// The kind of a description: its caps masked with kSurfaceKindMask.
inline constexpr ddraw::DWORD kSurfaceKindMask =
    ddraw::DDSCAPS_OFFSCREENPLAIN | ddraw::DDSCAPS_OVERLAY | ddraw::DDSCAPS_PRIMARYSURFACE;

// Longest type name the catalogue handles; longer names are refused.
inline constexpr size_t kMaxSurfaceTypeName = 79;
// The kind of a description: its caps masked with kSurfaceKindMask.
ddraw::DWORD SurfaceKind(const ddraw::DDSURFACEDESC& desc);
// A description names a type when it is a primary, or has a FourCC, RGB or YUV format.
bool NamesSurfaceType(const ddraw::DDSURFACEDESC& desc);
// The three mask letters of a format: "RGB" for DDPF_RGB, "YUV" otherwise.
const char* MaskLetters(const ddraw::DDPIXELFORMAT& format);

// The bits per pixel of a pixel format: the FourCC's for a FourCC format, the bit count for RGB
// and YUV formats (palette formats are RGB), 0 for anything else.
int PixelFormatBitDepth(const ddraw::DDPIXELFORMAT& format);
// The bits per pixel of a FourCC code; 0 for every code that is not a testable FourCC.
int FourCCBitDepth(ddraw::DWORD fourCC);
// A text of 1 to 4 characters packed little-endian (the first character is the low byte), padded
// with zero bytes; 0 for an empty text or one of more than 4 characters.
ddraw::DWORD TextToFourCC(std::string_view text);
// The characters of a code, low byte first, up to the first zero byte.
std::string FourCCToText(ddraw::DWORD fourCC);

// The description a name gives by itself: kind, caps (off-screen surfaces in video memory unless
// noVideoMemory), size and pixel format. A primary type keeps the named pixel format here: only
// the display can say whether it is the display's (ParseSurfaceTypeName of the catalogue). False
// for a name the grammar refuses, or a primary type with a FourCC format (the display never runs
// in one); *desc is then left as it was.
bool ParseSurfaceTypeGrammar(std::string_view name, bool noVideoMemory, ddraw::DDSURFACEDESC* desc);

// The layout of an RGB (with DDPF_RGB) or YUV format's masks, one letter per bit, the most
// significant bit first: R, G, B (or Y, U, V) where the masks set a bit, X elsewhere. A 5-6-5
// format gives RRRRRGGGGGGBBBBB. Masks are 32 bits wide; the text is cut to kMaxSurfaceTypeName
// characters, which only bit counts beyond any real format reach.
std::string MaskPattern(const ddraw::DDPIXELFORMAT& format);
// The mask pattern run-length encoded: each run as its length and its letter (5R6G5B, 8X8R8G8B).
// A bit count of 0 gives the empty text.
std::string MaskPatternCode(const ddraw::DDPIXELFORMAT& format);

// The type name of a description, or the empty text when it names no type (its kind is none of
// the three, or a non-primary description has no FourCC, RGB or YUV format). At most
// kMaxSurfaceTypeName characters.
std::string SurfaceTypeName(const ddraw::DDSURFACEDESC& desc);

}  // namespace engine
