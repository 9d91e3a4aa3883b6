// Our DirectDraw interface: the records, flags and interfaces the program uses, with their
// published layouts and values, as our DDRAW.DLL module (the emulated display adapter) provides
// them through its entry "DirectDrawCreate". Result codes are in platform/abi/ddraw_results.h.
//
// The records keep their published sizes (DDSURFACEDESC 108 bytes, DDPIXELFORMAT 32, DDCAPS
// 172) and field order. On a 64-bit system the surface pointer of DDSURFACEDESC takes the place
// of the reserved word before it, so every other field keeps its offset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/abi/ddraw_results.h"

namespace ddraw {

using DWORD = uint32_t;
using LONG = int32_t;
using HWND = uintptr_t;  // a window of the platform's user interface (ui::Dialog::handle())

struct RECT {
  LONG left = 0, top = 0, right = 0, bottom = 0;
};

#pragma pack(push, 4)

struct DDCOLORKEY {
  DWORD dwColorSpaceLowValue = 0;
  DWORD dwColorSpaceHighValue = 0;
};

struct DDSCAPS {
  DWORD dwCaps = 0;
};

struct DDPIXELFORMAT {
  DWORD dwSize = 0;
  DWORD dwFlags = 0;
  DWORD dwFourCC = 0;
  DWORD dwRGBBitCount = 0;      // also the YUV bit count
  DWORD dwRBitMask = 0;         // also the Y mask
  DWORD dwGBitMask = 0;         // also the U mask
  DWORD dwBBitMask = 0;         // also the V mask
  DWORD dwRGBAlphaBitMask = 0;  // the fourth mask: alpha, or the spare ("X") bits
};

struct DDSURFACEDESC {
  DWORD dwSize = 0;
  DWORD dwFlags = 0;
  DWORD dwHeight = 0;
  DWORD dwWidth = 0;
  LONG lPitch = 0;
  DWORD dwBackBufferCount = 0;
  DWORD dwRefreshRate = 0;  // also the mip-map count and the z-buffer depth
  DWORD dwAlphaBitDepth = 0;
#if UINTPTR_MAX > 0xFFFFFFFFu
  void* lpSurface = nullptr;
#else
  DWORD dwReserved = 0;
  void* lpSurface = nullptr;
#endif
  DDCOLORKEY ddckCKDestOverlay;
  DDCOLORKEY ddckCKDestBlt;
  DDCOLORKEY ddckCKSrcOverlay;
  DDCOLORKEY ddckCKSrcBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS ddsCaps;
};

struct DDCAPS {
  DWORD dwSize = 0;
  DWORD dwCaps = 0;
  DWORD dwCaps2 = 0;
  DWORD dwCKeyCaps = 0;
  DWORD dwFXCaps = 0;
  DWORD dwFXAlphaCaps = 0;
  DWORD dwPalCaps = 0;
  DWORD dwSVCaps = 0;
  DWORD dwAlphaBltConstBitDepths = 0;
  DWORD dwAlphaBltPixelBitDepths = 0;
  DWORD dwAlphaBltSurfaceBitDepths = 0;
  DWORD dwAlphaOverlayConstBitDepths = 0;
  DWORD dwAlphaOverlayPixelBitDepths = 0;
  DWORD dwAlphaOverlaySurfaceBitDepths = 0;
  DWORD dwZBufferBitDepths = 0;
  DWORD dwVidMemTotal = 0;
  DWORD dwVidMemFree = 0;
  DWORD dwMaxVisibleOverlays = 0;
  DWORD dwCurrVisibleOverlays = 0;
  DWORD dwNumFourCCCodes = 0;
  DWORD dwAlignBoundarySrc = 0;
  DWORD dwAlignSizeSrc = 0;
  DWORD dwAlignBoundaryDest = 0;
  DWORD dwAlignSizeDest = 0;
  DWORD dwAlignStrideAlign = 0;
  DWORD dwRops[8] = {};
  DDSCAPS ddsCaps;
  DWORD dwMinOverlayStretch = 0;  // thousandths: 1000 is no stretch
  DWORD dwMaxOverlayStretch = 0;
  DWORD dwMinLiveVideoStretch = 0;
  DWORD dwMaxLiveVideoStretch = 0;
  DWORD dwMinHwCodecStretch = 0;
  DWORD dwMaxHwCodecStretch = 0;
  DWORD dwReserved1 = 0;
  DWORD dwReserved2 = 0;
  DWORD dwReserved3 = 0;
};

// The effects of a Blt (the fields the program and the adapter use).
struct DDBLTFX {
  DWORD dwSize = 0;
  DWORD dwDDFX = 0;
  DWORD dwROP = 0;
  DWORD dwFillColor = 0;
  DDCOLORKEY ddckDestColorkey;
  DDCOLORKEY ddckSrcColorkey;
};

// The effects of an overlay update (the fields used).
struct DDOVERLAYFX {
  DWORD dwSize = 0;
  DDCOLORKEY dckDestColorkey;
  DDCOLORKEY dckSrcColorkey;
  DWORD dwDDFX = 0;
  DWORD dwFlags = 0;
};

#pragma pack(pop)

static_assert(sizeof(DDPIXELFORMAT) == 32);
static_assert(sizeof(DDSURFACEDESC) == 108);
static_assert(offsetof(DDSURFACEDESC, ddckCKDestOverlay) == 40);
static_assert(offsetof(DDSURFACEDESC, ddpfPixelFormat) == 72);
static_assert(offsetof(DDSURFACEDESC, ddsCaps) == 104);
static_assert(sizeof(DDCAPS) == 172);
static_assert(offsetof(DDCAPS, dwMinOverlayStretch) == 136);

// DDSURFACEDESC.dwFlags
inline constexpr DWORD DDSD_CAPS = 0x00000001;
inline constexpr DWORD DDSD_HEIGHT = 0x00000002;
inline constexpr DWORD DDSD_WIDTH = 0x00000004;
inline constexpr DWORD DDSD_PITCH = 0x00000008;
inline constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x00000020;
inline constexpr DWORD DDSD_ZBUFFERBITDEPTH = 0x00000040;
inline constexpr DWORD DDSD_ALPHABITDEPTH = 0x00000080;
inline constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;
inline constexpr DWORD DDSD_CKDESTOVERLAY = 0x00002000;
inline constexpr DWORD DDSD_CKDESTBLT = 0x00004000;
inline constexpr DWORD DDSD_CKSRCOVERLAY = 0x00008000;
inline constexpr DWORD DDSD_CKSRCBLT = 0x00010000;
inline constexpr DWORD DDSD_REFRESHRATE = 0x00040000;

// DDSCAPS.dwCaps
inline constexpr DWORD DDSCAPS_3D = 0x00000001;
inline constexpr DWORD DDSCAPS_ALPHA = 0x00000002;
inline constexpr DWORD DDSCAPS_BACKBUFFER = 0x00000004;
inline constexpr DWORD DDSCAPS_COMPLEX = 0x00000008;
inline constexpr DWORD DDSCAPS_FLIP = 0x00000010;
inline constexpr DWORD DDSCAPS_FRONTBUFFER = 0x00000020;
inline constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x00000040;
inline constexpr DWORD DDSCAPS_OVERLAY = 0x00000080;
inline constexpr DWORD DDSCAPS_PALETTE = 0x00000100;
inline constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x00000200;
inline constexpr DWORD DDSCAPS_PRIMARYSURFACELEFT = 0x00000400;
inline constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x00000800;
inline constexpr DWORD DDSCAPS_TEXTURE = 0x00001000;
inline constexpr DWORD DDSCAPS_3DDEVICE = 0x00002000;
inline constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x00004000;
inline constexpr DWORD DDSCAPS_VISIBLE = 0x00008000;
inline constexpr DWORD DDSCAPS_WRITEONLY = 0x00010000;
inline constexpr DWORD DDSCAPS_ZBUFFER = 0x00020000;
inline constexpr DWORD DDSCAPS_OWNDC = 0x00040000;
inline constexpr DWORD DDSCAPS_LIVEVIDEO = 0x00080000;
inline constexpr DWORD DDSCAPS_HWCODEC = 0x00100000;
inline constexpr DWORD DDSCAPS_MODEX = 0x00200000;

// DDPIXELFORMAT.dwFlags
inline constexpr DWORD DDPF_ALPHAPIXELS = 0x00000001;
inline constexpr DWORD DDPF_ALPHA = 0x00000002;
inline constexpr DWORD DDPF_FOURCC = 0x00000004;
inline constexpr DWORD DDPF_PALETTEINDEXED4 = 0x00000008;
inline constexpr DWORD DDPF_PALETTEINDEXEDTO8 = 0x00000010;
inline constexpr DWORD DDPF_PALETTEINDEXED8 = 0x00000020;
inline constexpr DWORD DDPF_RGB = 0x00000040;
inline constexpr DWORD DDPF_COMPRESSED = 0x00000080;
inline constexpr DWORD DDPF_RGBTOYUV = 0x00000100;
inline constexpr DWORD DDPF_YUV = 0x00000200;
inline constexpr DWORD DDPF_ZBUFFER = 0x00000400;

// DDCAPS.dwCaps
inline constexpr DWORD DDCAPS_3D = 0x00000001;
inline constexpr DWORD DDCAPS_ALIGNBOUNDARYDEST = 0x00000002;
inline constexpr DWORD DDCAPS_ALIGNSIZEDEST = 0x00000004;
inline constexpr DWORD DDCAPS_ALIGNBOUNDARYSRC = 0x00000008;
inline constexpr DWORD DDCAPS_ALIGNSIZESRC = 0x00000010;
inline constexpr DWORD DDCAPS_ALIGNSTRIDE = 0x00000020;
inline constexpr DWORD DDCAPS_BLT = 0x00000040;
inline constexpr DWORD DDCAPS_BLTQUEUE = 0x00000080;
inline constexpr DWORD DDCAPS_BLTFOURCC = 0x00000100;
inline constexpr DWORD DDCAPS_BLTSTRETCH = 0x00000200;
inline constexpr DWORD DDCAPS_GDI = 0x00000400;
inline constexpr DWORD DDCAPS_OVERLAY = 0x00000800;
inline constexpr DWORD DDCAPS_OVERLAYCANTCLIP = 0x00001000;
inline constexpr DWORD DDCAPS_OVERLAYFOURCC = 0x00002000;
inline constexpr DWORD DDCAPS_OVERLAYSTRETCH = 0x00004000;
inline constexpr DWORD DDCAPS_PALETTE = 0x00008000;
inline constexpr DWORD DDCAPS_PALETTEVSYNC = 0x00010000;
inline constexpr DWORD DDCAPS_READSCANLINE = 0x00020000;
inline constexpr DWORD DDCAPS_STEREOVIEW = 0x00040000;
inline constexpr DWORD DDCAPS_VBI = 0x00080000;
inline constexpr DWORD DDCAPS_ZBLTS = 0x00100000;
inline constexpr DWORD DDCAPS_ZOVERLAYS = 0x00200000;
inline constexpr DWORD DDCAPS_COLORKEY = 0x00400000;
inline constexpr DWORD DDCAPS_ALPHA = 0x00800000;
inline constexpr DWORD DDCAPS_COLORKEYHWASSIST = 0x01000000;
inline constexpr DWORD DDCAPS_NOHARDWARE = 0x02000000;
inline constexpr DWORD DDCAPS_BLTCOLORFILL = 0x04000000;
inline constexpr DWORD DDCAPS_BANKSWITCHED = 0x08000000;

// Cooperative levels
inline constexpr DWORD DDSCL_FULLSCREEN = 0x00000001;
inline constexpr DWORD DDSCL_ALLOWREBOOT = 0x00000002;
inline constexpr DWORD DDSCL_NOWINDOWCHANGES = 0x00000004;
inline constexpr DWORD DDSCL_NORMAL = 0x00000008;
inline constexpr DWORD DDSCL_EXCLUSIVE = 0x00000010;

// Colour keys
inline constexpr DWORD DDCKEY_COLORSPACE = 0x00000001;
inline constexpr DWORD DDCKEY_DESTBLT = 0x00000002;
inline constexpr DWORD DDCKEY_DESTOVERLAY = 0x00000004;
inline constexpr DWORD DDCKEY_SRCBLT = 0x00000008;
inline constexpr DWORD DDCKEY_SRCOVERLAY = 0x00000010;

// Palette capability flags of CreatePalette.
inline constexpr DWORD DDPCAPS_4BIT = 0x00000001;
inline constexpr DWORD DDPCAPS_8BIT = 0x00000004;
inline constexpr DWORD DDPCAPS_PRIMARYSURFACE = 0x00000010;
inline constexpr DWORD DDPCAPS_ALLOW256 = 0x00000040;

// Blt
inline constexpr DWORD DDBLT_ASYNC = 0x00000200;
inline constexpr DWORD DDBLT_COLORFILL = 0x00000400;
inline constexpr DWORD DDBLT_DDFX = 0x00000800;
inline constexpr DWORD DDBLT_KEYDEST = 0x00002000;
inline constexpr DWORD DDBLT_KEYSRC = 0x00008000;
inline constexpr DWORD DDBLT_WAIT = 0x01000000;

// Lock
inline constexpr DWORD DDLOCK_SURFACEMEMORYPTR = 0x00000000;
inline constexpr DWORD DDLOCK_WAIT = 0x00000001;
inline constexpr DWORD DDLOCK_READONLY = 0x00000010;
inline constexpr DWORD DDLOCK_WRITEONLY = 0x00000020;

// UpdateOverlay
inline constexpr DWORD DDOVER_DDFX = 0x00080000;
inline constexpr DWORD DDOVER_HIDE = 0x00000200;
inline constexpr DWORD DDOVER_KEYDEST = 0x00000400;
inline constexpr DWORD DDOVER_KEYDESTOVERRIDE = 0x00000800;
inline constexpr DWORD DDOVER_SHOW = 0x00004000;

// A FourCC code: the first character is the low byte.
constexpr DWORD MakeFourCC(char a, char b, char c, char d) {
  return static_cast<DWORD>(static_cast<uint8_t>(a)) |
         (static_cast<DWORD>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<DWORD>(static_cast<uint8_t>(c)) << 16) |
         (static_cast<DWORD>(static_cast<uint8_t>(d)) << 24);
}

// A device context on a surface: pixels addressed by GDI colours (0x00BBGGRR).
class IDeviceContext {
 public:
  virtual uint32_t GetPixel(int x, int y) = 0;        // CLR_INVALID (0xFFFFFFFF) outside
  virtual uint32_t SetPixel(int x, int y, uint32_t colour) = 0;  // the colour set, or CLR_INVALID
 protected:
  ~IDeviceContext() = default;
};
using HDC = IDeviceContext*;
inline constexpr uint32_t CLR_INVALID = 0xFFFFFFFFu;

// The interfaces. Objects count their references; Release of the last one frees the object.
class IDirectDrawPalette {
 public:
  virtual DWORD AddRef() = 0;
  virtual DWORD Release() = 0;
  // entries: count 32-bit words 0x00BBGGRR (PALETTEENTRY order red, green, blue, flags).
  virtual HRESULT GetEntries(DWORD flags, DWORD base, DWORD count, uint32_t* entries) = 0;
  virtual HRESULT SetEntries(DWORD flags, DWORD base, DWORD count, const uint32_t* entries) = 0;

 protected:
  ~IDirectDrawPalette() = default;
};

class IDirectDrawClipper {
 public:
  virtual DWORD AddRef() = 0;
  virtual DWORD Release() = 0;
  virtual HRESULT SetHWnd(DWORD flags, HWND window) = 0;
  virtual HRESULT GetHWnd(HWND* window) = 0;

 protected:
  ~IDirectDrawClipper() = default;
};

class IDirectDrawSurface {
 public:
  virtual DWORD AddRef() = 0;
  virtual DWORD Release() = 0;
  virtual HRESULT Blt(RECT* destRect, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags,
                      DDBLTFX* effects) = 0;
  virtual HRESULT Lock(RECT* rect, DDSURFACEDESC* desc, DWORD flags, void* event) = 0;
  virtual HRESULT Unlock(void* pointer) = 0;
  virtual HRESULT GetSurfaceDesc(DDSURFACEDESC* desc) = 0;
  virtual HRESULT GetPixelFormat(DDPIXELFORMAT* format) = 0;
  virtual HRESULT GetDC(HDC* dc) = 0;
  virtual HRESULT ReleaseDC(HDC dc) = 0;
  virtual HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) = 0;
  virtual HRESULT SetClipper(IDirectDrawClipper* clipper) = 0;
  virtual HRESULT GetClipper(IDirectDrawClipper** clipper) = 0;  // adds a reference
  virtual HRESULT SetPalette(IDirectDrawPalette* palette) = 0;
  virtual HRESULT GetPalette(IDirectDrawPalette** palette) = 0;  // adds a reference
  virtual HRESULT UpdateOverlay(RECT* sourceRect, IDirectDrawSurface* destination,
                                RECT* destRect, DWORD flags, DDOVERLAYFX* effects) = 0;

 protected:
  ~IDirectDrawSurface() = default;
};

class IDirectDraw {
 public:
  virtual DWORD AddRef() = 0;
  virtual DWORD Release() = 0;
  virtual HRESULT CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** surface,
                                void* outer) = 0;
  virtual HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, void* outer) = 0;
  virtual HRESULT CreatePalette(DWORD flags, const uint32_t* entries,
                                IDirectDrawPalette** palette, void* outer) = 0;
  // Both records are filled when given; each must have dwSize 172.
  virtual HRESULT GetCaps(DDCAPS* driver, DDCAPS* emulation) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;

 protected:
  ~IDirectDraw() = default;
};

// The module's entry "DirectDrawCreate": driver nullptr is the default display driver.
using DirectDrawCreateFn = HRESULT (*)(void* driver, IDirectDraw** object, void* outer);

}  // namespace ddraw
