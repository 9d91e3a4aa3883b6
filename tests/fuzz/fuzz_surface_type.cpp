// Fuzz target for surface type names. Input: a selector byte, then the bytes of a name.
//   selector bits 0-1: the display format (5-6-5, 1-5-5-5, 8-8-8-8, 8-bit palette)
//   selector bit 2:    the NOVIDEOMEMORY switch
// An accepted name must give a well-formed description of the test picture size whose type name
// starts with its kind; when that name parses again it gives the same description (up to the spare
// bits, which a name shows only as far as no other letter covers them) and the same name. The
// mask pattern code must expand to the mask pattern. Inputs of a whole description's size are
// also named and described as a description, which must stay within the text limits.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/surface_catalogue.h"
#include "engine/test_engine.h"
#include "support/unsupported_ddraw.h"

namespace {

using ddraw::DDPIXELFORMAT;
using ddraw::DDSURFACEDESC;
using ddraw::DWORD;
using ddraw::HRESULT;

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "surface type invariant broken: %s\n", what);
    std::abort();
  }
}

DDPIXELFORMAT Rgb(DWORD flags, DWORD bits, DWORD r, DWORD g, DWORD b) {
  DDPIXELFORMAT f;
  f.dwSize = sizeof(DDPIXELFORMAT);
  f.dwFlags = flags;
  f.dwRGBBitCount = bits;
  f.dwRBitMask = r;
  f.dwGBitMask = g;
  f.dwBBitMask = b;
  return f;
}

// The primary surface of a display of one format; it frees itself on its last release.
class DisplaySurface final : public testsupport::UnsupportedSurface {
 public:
  explicit DisplaySurface(const DDPIXELFORMAT& format) : format_(format) {}
  DWORD AddRef() override { return ++refs_; }
  DWORD Release() override {
    DWORD left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetPixelFormat(DDPIXELFORMAT* format) override {
    *format = format_;
    return ddraw::DD_OK;
  }

 private:
  DDPIXELFORMAT format_;
  DWORD refs_ = 1;
};

// Creates only primary surfaces, of its display format.
class Display final : public testsupport::UnsupportedDirectDraw {
 public:
  explicit Display(const DDPIXELFORMAT& format) : format_(format) {}
  DWORD AddRef() override { return 1; }
  DWORD Release() override { return 1; }
  HRESULT CreateSurface(DDSURFACEDESC* desc, ddraw::IDirectDrawSurface** surface, void*) override {
    *surface = nullptr;
    if ((desc->ddsCaps.dwCaps & ddraw::DDSCAPS_PRIMARYSURFACE) == 0)
      return ddraw::DDERR_UNSUPPORTED;
    *surface = new DisplaySurface(format_);
    return ddraw::DD_OK;
  }

 private:
  DDPIXELFORMAT format_;
};

// The run-length code expanded again.
std::string Expand(const std::string& code) {
  std::string pattern;
  size_t run = 0;
  for (char c : code) {
    if (c >= '0' && c <= '9') {
      run = run * 10 + static_cast<size_t>(c - '0');
      Check(run <= engine::kMaxSurfaceTypeName, "a run within the pattern's limit");
    } else {
      Check(run > 0, "every run has a length");
      pattern.append(run, c);
      run = 0;
    }
  }
  Check(run == 0, "the code ends with a letter");
  return pattern;
}

bool SameExceptSpareBits(DDSURFACEDESC a, DDSURFACEDESC b) {
  a.ddpfPixelFormat.dwRGBAlphaBitMask = b.ddpfPixelFormat.dwRGBAlphaBitMask = 0;
  return std::memcmp(&a, &b, sizeof(DDSURFACEDESC)) == 0;
}

void CheckTexts(const DDSURFACEDESC& desc) {
  std::string name = engine::SurfaceTypeName(desc);
  Check(name.size() <= engine::kMaxSurfaceTypeName, "a name within its limit");
  std::string text = engine::SurfaceTypeDescription(desc, engine::kSurfaceDisplayBuffer);
  Check(!text.empty() && text.size() < engine::kSurfaceDisplayBuffer,
        "a display text within its buffer");
  const DDPIXELFORMAT& format = desc.ddpfPixelFormat;
  std::string pattern = engine::MaskPattern(format);
  Check(pattern.size() == std::min<size_t>(format.dwRGBBitCount, engine::kMaxSurfaceTypeName),
        "a pattern letter for each bit");
  Check(Expand(engine::MaskPatternCode(format)) == pattern, "the code expands to the pattern");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const DDPIXELFORMAT displays[] = {
      Rgb(ddraw::DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F),
      Rgb(ddraw::DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F),
      Rgb(ddraw::DDPF_RGB, 32, 0xFF0000, 0xFF00, 0xFF),
      Rgb(ddraw::DDPF_PALETTEINDEXED8 | ddraw::DDPF_RGB, 8, 0, 0, 0),
  };
  Display display(displays[data[0] & 3]);
  engine::SetEngineSwitches({.noVideoMemory = (data[0] & 4) != 0});
  engine::ClearPrimaryFormatCache();
  std::string_view name(reinterpret_cast<const char*>(data) + 1, size - 1);

  DDSURFACEDESC desc;
  if (engine::ParseSurfaceTypeName(&display, name, &desc)) {
    Check(name.size() <= engine::kMaxSurfaceTypeName, "long names are refused");
    Check(desc.dwSize == sizeof(DDSURFACEDESC) && desc.dwWidth == engine::kSurfaceWidth &&
              desc.dwHeight == engine::kSurfaceHeight &&
              desc.ddpfPixelFormat.dwSize == sizeof(DDPIXELFORMAT),
          "sizes of an accepted type");
    const DWORD kind = desc.ddsCaps.dwCaps & engine::kSurfaceKindMask;
    Check(kind == ddraw::DDSCAPS_OFFSCREENPLAIN || kind == ddraw::DDSCAPS_OVERLAY ||
              kind == ddraw::DDSCAPS_PRIMARYSURFACE,
          "one of the three kinds");
    Check(engine::PixelFormatBitDepth(desc.ddpfPixelFormat) <= 32, "at most 32 bits a pixel");
    CheckTexts(desc);
    std::string canonical = engine::SurfaceTypeName(desc);
    const char* prefix = kind == ddraw::DDSCAPS_OFFSCREENPLAIN ? "OFF_"
                         : kind == ddraw::DDSCAPS_OVERLAY      ? "OVL_"
                                                               : "PRI_";
    Check(canonical.starts_with(prefix), "an accepted type is named by its kind");
    DDSURFACEDESC again;
    if (engine::ParseSurfaceTypeName(&display, canonical, &again)) {
      Check(SameExceptSpareBits(desc, again), "the name gives the same description");
      Check(engine::SurfaceTypeName(again) == canonical, "the name is stable");
    }
  }

  if (size - 1 >= sizeof(DDSURFACEDESC)) {
    DDSURFACEDESC raw;
    std::memcpy(&raw, data + 1, sizeof(DDSURFACEDESC));
    CheckTexts(raw);
  }
  engine::SetEngineSwitches({.noVideoMemory = 0});
  return 0;
}
