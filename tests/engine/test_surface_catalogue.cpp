/*
 * Tests the surface catalogue. It covers FourCC codes and bit depths, parsing surface type names
 * such as OFF_5R6G5B into surface descriptions, and turning descriptions back into names, mask
 * patterns and localized text. It also covers building, from a configuration section, the list of
 * types a display adapter can create. A fake DirectDraw object plays the adapter: it creates fake
 * surfaces when its predicate allows, records every description it accepted and counts the
 * surfaces alive, so tests can check that each probe surface is released. Replacement global
 * allocation operators let a test make one allocation of a chosen size fail. The fixtures reset
 * the language, the engine switches and the cached primary format before and after each test,
 * because the parser and the describers read that shared state.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "common/config_file.h"
#include "engine/surface_catalogue.h"
#include "engine/test_engine.h"
#include "platform/strings.h"
#include "platform/ui/ui.h"
#include "report/result_codes.h"
#include "support/temp_dir.h"
#include "support/unsupported_ddraw.h"

// Allocation failures on demand: while gFailSize is set, the next allocation of exactly that
// many bytes fails. Surface lists grow by one 108-byte entry at a time, so their growth is an
// allocation of a multiple of 108 bytes, which nothing else in these tests asks for.
namespace {
// Zero means no failure is armed; operator new sets it back to zero before throwing, so only one
// allocation fails per arming.
size_t gFailSize = 0;
}

// The replacement operators pair malloc with free themselves; GCC cannot see that through the
// inlined standard library and warns.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  // Only an exact size match fails; allocations of any other size go through even while a failure
  // is armed.
  if (gFailSize != 0 && size == gFailSize) {
    gFailSize = 0;
    throw std::bad_alloc();
  }
  // A zero-byte request is rounded up to one byte, so a null result from malloc(0) is not taken as
  // an allocation failure.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  // The array forms go through the same operator, so the armed size fails for them too.
  return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // The nothrow form reuses the throwing one and turns bad_alloc into nullptr, so an armed size
  // also fails here, by returning null.
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
// Every delete form uses free, matching the malloc in operator new.
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace {

using ddraw::DDPIXELFORMAT;
using ddraw::DDSURFACEDESC;
using ddraw::DWORD;
using ddraw::HRESULT;
using platform::resources::Language;

// Description flags that a parsed off-screen or overlay name carries; SameDesc compares them bit
// for bit.
constexpr DWORD kTypeFlags = 0x1007;
// Caps words the parser gives OFF_, OVL_ and PRI_ types. NoVideoMemoryOnlyConcernsOffscreenTypes
// shows that 0x4000 is the bit the noVideoMemory switch removes from kOff.
constexpr DWORD kOff = 0x4040;
constexpr DWORD kOvl = 0x4080;
constexpr DWORD kPri = 0x4200;

// Builds a pixel format from flags, a bit count and masks; x goes into the alpha mask field, which
// the type names write as X.
DDPIXELFORMAT Format(DWORD flags, DWORD bits, DWORD r, DWORD g, DWORD b, DWORD x = 0) {
  DDPIXELFORMAT f;
  f.dwSize = sizeof(DDPIXELFORMAT);
  f.dwFlags = flags;
  f.dwRGBBitCount = bits;
  f.dwRBitMask = r;
  f.dwGBitMask = g;
  f.dwBBitMask = b;
  f.dwRGBAlphaBitMask = x;
  return f;
}
DDPIXELFORMAT Rgb(DWORD bits, DWORD r, DWORD g, DWORD b, DWORD x = 0) {
  return Format(ddraw::DDPF_RGB, bits, r, g, b, x);
}
// kRgb555 and kRgb32 carry their X bits in the alpha mask, as the parser produces for names with
// an X field.
const DDPIXELFORMAT kRgb565 = Rgb(16, 0xF800, 0x07E0, 0x001F);
const DDPIXELFORMAT kRgb555 = Rgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000);
const DDPIXELFORMAT kRgb32 = Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
const DDPIXELFORMAT kPalette8 = Format(0x60, 8, 0, 0, 0);
const DDPIXELFORMAT kPalette4 = Format(0x48, 4, 0, 0, 0);
// A FourCC format has no bit count or masks, so only the code tells the formats apart.
DDPIXELFORMAT FourCCFormat(const char* text) {
  DDPIXELFORMAT f = Format(ddraw::DDPF_FOURCC, 0, 0, 0, 0);
  f.dwFourCC = engine::TextToFourCC(text);
  return f;
}

// Mirrors what the parser builds for off-screen and overlay names: 352 by 288 and kTypeFlags. Pass
// DDSD_CAPS alone for a description without a pixel format, as primaries have.
DDSURFACEDESC Desc(DWORD caps, const DDPIXELFORMAT& format, DWORD flags = kTypeFlags) {
  DDSURFACEDESC d;
  d.dwSize = sizeof(DDSURFACEDESC);
  d.dwFlags = flags;
  d.dwWidth = 352;
  d.dwHeight = 288;
  d.ddpfPixelFormat = format;
  d.ddsCaps.dwCaps = caps;
  return d;
}

// Compares bytes, so two descriptions match only when every field, padding included, agrees.
bool SameDesc(const DDSURFACEDESC& a, const DDSURFACEDESC& b) {
  return std::memcmp(&a, &b, sizeof(DDSURFACEDESC)) == 0;
}

class FakeDirectDraw;

// A surface that counts its references and reports a pixel format.
class FakeSurface final : public testsupport::UnsupportedSurface {
 public:
  FakeSurface(FakeDirectDraw& owner, const DDPIXELFORMAT& format);
  DWORD AddRef() override { return ++refs_; }
  DWORD Release() override;
  HRESULT GetPixelFormat(DDPIXELFORMAT* format) override;

 private:
  // Lets Release lower the adapter's live count and lets GetPixelFormat read pixelFormatFails, so
  // the adapter must outlive its surfaces.
  FakeDirectDraw& owner_;
  DDPIXELFORMAT format_;
  // The creator's reference; when Release brings it to zero the surface lowers the owner's live
  // count and deletes itself.
  DWORD refs_ = 1;
};

// A display adapter that creates the surfaces its predicate allows, shows a chosen display
// format, and counts the surfaces alive.
class FakeDirectDraw final : public testsupport::UnsupportedDirectDraw {
 public:
  // The format a primary surface reports, whatever format the request carried.
  DDPIXELFORMAT display = kRgb565;
  // Decides from the requested description whether CreateSurface succeeds. Refused requests return
  // DDERR_UNSUPPORTEDFORMAT and are not recorded in created.
  std::function<bool(const DDSURFACEDESC&)> creatable = [](const DDSURFACEDESC&) { return true; };
  bool pixelFormatFails = false;
  std::function<void()> afterCreate;  // runs after each surface is created
  // Copies of each accepted request, in order, so tests can see exactly which descriptions were
  // probed.
  std::vector<DDSURFACEDESC> created;
  // Surfaces created and not yet fully released; tests expect zero afterwards to show the engine
  // released its probes.
  int live = 0;

  // The adapter lives in the fixture, so its reference count is not tracked.
  DWORD AddRef() override { return 1; }
  DWORD Release() override { return 1; }
  // The out pointer is set to null first, so a refused request hands back no surface.
  HRESULT CreateSurface(DDSURFACEDESC* desc, ddraw::IDirectDrawSurface** surface, void*) override {
    *surface = nullptr;
    if (!creatable(*desc)) return ddraw::DDERR_UNSUPPORTEDFORMAT;
    // A primary takes the display format; any other surface takes the format it asked for.
    const bool primary = (desc->ddsCaps.dwCaps & ddraw::DDSCAPS_PRIMARYSURFACE) != 0;
    *surface = new FakeSurface(*this, primary ? display : desc->ddpfPixelFormat);
    ++live;
    created.push_back(*desc);
    // Runs after the request is recorded, so created.size() inside the hook already counts this
    // surface.
    if (afterCreate) afterCreate();
    return ddraw::DD_OK;
  }
};

FakeSurface::FakeSurface(FakeDirectDraw& owner, const DDPIXELFORMAT& format)
    : owner_(owner), format_(format) {}

DWORD FakeSurface::Release() {
  DWORD left = --refs_;
  if (left == 0) {
    --owner_.live;
    delete this;
  }
  return left;
}

HRESULT FakeSurface::GetPixelFormat(DDPIXELFORMAT* format) {
  // Lets a test make the format read fail on every surface of this adapter.
  if (owner_.pixelFormatFails) return ddraw::DDERR_GENERIC;
  *format = format_;
  return ddraw::DD_OK;
}

class SurfaceCatalogueTest : public ::testing::Test {
 protected:
  // Pins English text, default switches and an empty primary format cache, all global state that
  // the catalogue functions read.
  SurfaceCatalogueTest() {
    platform::resources::OverrideLanguage(Language::English);
    engine::SetEngineSwitches({});
    engine::ClearPrimaryFormatCache();
  }
  // Undoes the same global state and disarms any allocation failure a test left armed, so one test
  // cannot change another.
  ~SurfaceCatalogueTest() override {
    gFailSize = 0;
    engine::ClearPrimaryFormatCache();
    engine::SetEngineSwitches({});
    platform::resources::OverrideLanguage(std::nullopt);
  }

  // Parses without a display: off-screen and overlay names need none.
  static bool Parse(std::string_view name, DDSURFACEDESC* desc) {
    // A null adapter is enough for OFF_ and OVL_ names. PRI_ names need the display format, from
    // the adapter or from the cache.
    return engine::ParseSurfaceTypeName(nullptr, name, desc);
  }
  DDSURFACEDESC MustParse(std::string_view name) {
    DDSURFACEDESC d;
    // Parses against the fake adapter, so PRI_ names can read its display format; a refusal is
    // reported with the name but does not stop the test.
    EXPECT_TRUE(engine::ParseSurfaceTypeName(&dd_, name, &d)) << name;
    return d;
  }

  FakeDirectDraw dd_;
};

TEST_F(SurfaceCatalogueTest, FourCCCodesAndDepths) {
  struct Case {
    std::string_view text;
    DWORD code;
    int bits;
  };
  // Only codes in the table have a depth, and CVID is listed with depth 0. Lower-case text gives
  // its own code with no depth. A text shorter than four characters fills only the low bytes, as
  // "YUY" gives 0x00595559, while a text longer than four characters gives 0.
  const Case cases[] = {
      {"YUY2", 0x32595559, 16},
      {"UYVY", 0x59565955, 16},
      {"VDCT", ddraw::MakeFourCC('V', 'D', 'C', 'T'), 16},
      {"IF09", ddraw::MakeFourCC('I', 'F', '0', '9'), 9},
      {"YVU2", ddraw::MakeFourCC('Y', 'V', 'U', '2'), 9},
      {"AUR2", ddraw::MakeFourCC('A', 'U', 'R', '2'), 8},
      {"AURA", ddraw::MakeFourCC('A', 'U', 'R', 'A'), 6},
      {"CVID", ddraw::MakeFourCC('C', 'V', 'I', 'D'), 0},  // listed, but not testable
      {"yuy2", ddraw::MakeFourCC('y', 'u', 'y', '2'), 0},
      {"YUY", 0x00595559, 0},
      {"Y", 0x59, 0},
      {"", 0, 0},
      {"YUY2X", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine::TextToFourCC(c.text), c.code) << c.text;
    EXPECT_EQ(engine::FourCCBitDepth(c.code), c.bits) << c.text;
    // The round trip is checked only for non-zero codes; a short code gives back its short text,
    // as 0x59 gives "Y".
    if (c.code != 0) {
      EXPECT_EQ(engine::FourCCToText(c.code), c.text);
    }
  }
  EXPECT_EQ(engine::FourCCToText(0), "");
}

TEST_F(SurfaceCatalogueTest, PixelFormatBitDepth) {
  // FourCC takes precedence over RGB: with both flags set and a 32-bit count, the format still
  // reports the FourCC's 16.
  DDPIXELFORMAT fourCCOverRgb = FourCCFormat("YUY2");
  fourCCOverRgb.dwFlags |= ddraw::DDPF_RGB;
  fourCCOverRgb.dwRGBBitCount = 32;
  struct Case {
    DDPIXELFORMAT format;
    int bits;
  };
  // RGB and YUV formats report their bit count, palette formats 8 or 4, and a FourCC its table
  // depth (0 when the code is not in the table). A format of none of these kinds reports 0.
  const Case cases[] = {
      {FourCCFormat("YUY2"), 16},
      {FourCCFormat("IF09"), 9},
      {FourCCFormat("MJPG"), 0},
      {fourCCOverRgb, 16},
      {Rgb(24, 0xFF0000, 0xFF00, 0xFF), 24},
      {Format(ddraw::DDPF_YUV, 12, 0, 0, 0), 12},
      {kPalette8, 8},
      {kPalette4, 4},
      {Format(ddraw::DDPF_ALPHAPIXELS, 16, 0, 0, 0), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine::PixelFormatBitDepth(c.format), c.bits) << c.format.dwFlags;
  }
}

TEST_F(SurfaceCatalogueTest, NamesBecomeDescriptions) {
  struct Case {
    std::string_view name;
    DWORD caps;
    DDPIXELFORMAT format;
  };
  // A code is width-letter pairs read left to right, the first field in the highest bits. For
  // 5R6G5B, B takes bits 0-4, G bits 5-10 and R bits 11-15: masks 0xF800, 0x07E0 and 0x001F with a
  // 16-bit count. X fields fill the alpha mask, and Y, U, V fill the R, G, B mask fields of a YUV
  // format. Prefixes, FourCCs in the table and PAL ignore case; code letters do not.
  const Case cases[] = {
      {"OFF_5R6G5B", kOff, kRgb565},
      {"OVL_1X5R5G5B", kOvl, kRgb555},
      {"OFF_8X8R8G8B", kOff, kRgb32},
      {"OFF_8R8G8B", kOff, Rgb(24, 0xFF0000, 0xFF00, 0xFF)},
      {"OFF_5B6G5R", kOff, Rgb(16, 0x001F, 0x07E0, 0xF800)},
      {"OFF_8Y4U4V", kOff, Format(ddraw::DDPF_YUV, 16, 0xFF00, 0xF0, 0x0F)},
      {"OVL_4X4V4U4Y", kOvl, Format(ddraw::DDPF_YUV, 16, 0x000F, 0x00F0, 0x0F00, 0xF000)},
      // A letter other than R, G, B, Y, U, V, X (lower case too) takes only its width.
      {"OFF_5r6G5B", kOff, Rgb(16, 0, 0x07E0, 0x001F)},
      {"OFF_2A6G5B", kOff, Rgb(13, 0, 0x07E0, 0x001F)},
      // The last field of a letter sets its mask.
      {"OFF_4R4R4G4B", kOff, Rgb(16, 0x0F00, 0x00F0, 0x000F)},
      {"OFF_0R8G0B", kOff, Rgb(8, 0, 0xFF, 0)},
      // Without RGB letters a code is a YUV layout.
      {"OFF_8X8X8X8X", kOff, Format(ddraw::DDPF_YUV, 32, 0, 0, 0, 0xFF)},
      {"ovl_YUY2", kOvl, FourCCFormat("YUY2")},
      {"Off_IF09", kOff, FourCCFormat("IF09")},
      {"OVL_AURA_anything after a second underscore", kOvl, FourCCFormat("AURA")},
      {"OFF_pal8", kOff, kPalette8},
      {"OVL_Pal4", kOvl, kPalette4},
      {"OFF_PAL8_", kOff, kPalette8},
  };
  for (const Case& c : cases) {
    DDSURFACEDESC d;
    // ASSERT, because a refused name would leave d unset for the comparison below.
    ASSERT_TRUE(Parse(c.name, &d)) << c.name;
    EXPECT_TRUE(SameDesc(d, Desc(c.caps, c.format))) << c.name;
  }
}

TEST_F(SurfaceCatalogueTest, RefusedNames) {
  // A code must have three or four width-letter pairs, so six or eight characters, and each width
  // is one digit from 0 to 8. A primary accepts only codes and palettes that match the display.
  const std::string_view refused[] = {
      "OVL_yuy2",       // not a FourCC of the table, and 4 characters are no mask code
      "OFF_CVID",       // a FourCC without bits is not testable
      "OFF_5R6G5Y",     // RGB and YUV letters mixed
      "OFF_9R6G5B",     // a field is at most 8 bits wide
      "OFF_5R6G5B9X",   //
      "OFF_AR6G5B",     // widths are digits
      "OFF_5R6GxB",     //
      "OFF_5R6G5",      // 5 characters
      "OFF_5R6G5BX",    // 7 characters
      "OFF_5R6G5B0X1",  // 9 characters
      "OFF_5R6G",       // 4 characters
      "PRI_YUY2",       // the display never shows a FourCC
      "XYZ_YUY2",      "OFFS_YUY2", "OF_YUY2", "OFFYUY2", "OFF", "OFF_",
      "OFF__YUY2",     "_YUY2",     "_",       "___",     "",    std::string_view("OFF_YU\0Y2", 9),
  };
  // A refused name must leave the description untouched, so each try starts from a known
  // description and compares against it afterwards.
  const DDSURFACEDESC before = Desc(kOvl, kRgb32);
  for (std::string_view name : refused) {
    DDSURFACEDESC d = before;
    EXPECT_FALSE(engine::ParseSurfaceTypeName(&dd_, name, &d)) << name;
    EXPECT_TRUE(SameDesc(d, before)) << name;
  }
}

// kMaxSurfaceTypeName is the longest accepted name, trailing text included, and one more character
// is refused. Long runs of underscores or digits are refused too.
TEST_F(SurfaceCatalogueTest, NameLengthLimit) {
  DDSURFACEDESC d;
  std::string longest = "OFF_YUY2_";
  longest.resize(engine::kMaxSurfaceTypeName, 'x');
  EXPECT_TRUE(Parse(longest, &d));
  EXPECT_FALSE(Parse(longest + "x", &d));
  EXPECT_FALSE(Parse(std::string(100000, '_'), &d));
  EXPECT_FALSE(Parse("OFF_" + std::string(100000, '8'), &d));
}

TEST_F(SurfaceCatalogueTest, ThreePairCodesEqualTheirFourPairForm) {
  // A fourth pair 0X adds no bits, so it gives the same description as the three-pair form. A
  // suffix after a second underscore, such as _24, changes nothing.
  const std::string_view pairs[][2] = {
      {"OFF_5R6G5B", "OFF_5R6G5B0X"},
      {"OFF_8R8G8B", "off_8R8G8B0X_24"},
      {"OVL_8Y4U4V", "OVL_8Y4U4V0X"},
  };
  for (const auto& pair : pairs) {
    DDSURFACEDESC a, b;
    ASSERT_TRUE(Parse(pair[0], &a) && Parse(pair[1], &b)) << pair[0];
    EXPECT_TRUE(SameDesc(a, b)) << pair[0] << " " << pair[1];
  }
}

TEST_F(SurfaceCatalogueTest, NoVideoMemoryOnlyConcernsOffscreenTypes) {
  // A palette display lets PRI_PAL8 parse.
  dd_.display = kPalette8;
  struct Case {
    std::string_view name;
    DWORD caps;
    DWORD capsWithoutVideoMemory;
  };
  // With the switch on, 0x4000 is cleared from off-screen caps only; overlay and primary caps keep
  // it.
  const Case cases[] = {
      {"OFF_YUY2", 0x4040, 0x0040},
      {"OFF_PAL8", 0x4040, 0x0040},
      {"OVL_YUY2", 0x4080, 0x4080},
      {"PRI_PAL8", 0x4200, 0x4200},
  };
  for (int noVideoMemory = 0; noVideoMemory <= 1; ++noVideoMemory) {
    engine::SetEngineSwitches({.noVideoMemory = noVideoMemory});
    for (const Case& c : cases) {
      DDSURFACEDESC d = MustParse(c.name);
      EXPECT_EQ(d.ddsCaps.dwCaps, noVideoMemory ? c.capsWithoutVideoMemory : c.caps) << c.name;
    }
  }
}

TEST_F(SurfaceCatalogueTest, PrimaryTypesMatchTheDisplayFormat) {
  DDPIXELFORMAT fourCCDisplay = FourCCFormat("YUY2");
  DDPIXELFORMAT rgb565OtherSpare = kRgb565;
  rgb565OtherSpare.dwRGBAlphaBitMask = 0xFFFF0000;
  struct Case {
    DDPIXELFORMAT display;
    std::string_view name;
    bool accepted;
  };
  // A primary is accepted only when it matches the display: palette width for a palette display,
  // bit count and R, G, B masks for RGB or YUV, with X bits ignored. Q is not one of the known
  // letters and only takes width, so 1Q5R5G5B matches the 555 display. A FourCC display, or one of
  // neither kind, accepts no primary name.
  const Case cases[] = {
      {kPalette8, "PRI_PAL8", true},
      {kPalette8, "pri_pal8", true},
      {kPalette8, "PRI_PAL4", false},
      {kPalette8, "PRI_8X", false},
      {kPalette4, "PRI_PAL4", true},
      {kRgb565, "PRI_PAL8", false},
      {kRgb565, "PRI_5R6G5B", true},
      {kRgb565, "PRI_5B6G5R", false},
      {kRgb565, "PRI_1X5R5G5B", false},
      {rgb565OtherSpare, "PRI_5R6G5B", true},  // the spare bits are not compared
      {kRgb555, "PRI_1X5R5G5B", true},
      {kRgb555, "PRI_1Q5R5G5B", true},
      {kRgb32, "PRI_8X8R8G8B", true},
      {kRgb32, "PRI_8R8G8B", false},
      {Format(ddraw::DDPF_YUV, 16, 0xFF00, 0xF0, 0x0F), "PRI_8Y4U4V", true},
      {Format(ddraw::DDPF_YUV, 16, 0xFF00, 0xF0, 0x0F), "PRI_8X4U4V", false},
      {fourCCDisplay, "PRI_YUY2", false},
      {fourCCDisplay, "PRI_8Y4U4V", false},
      {Format(0, 0, 0, 0, 0), "PRI_0X0X0X0X", false},  // a display of neither kind
  };
  for (const Case& c : cases) {
    // Cleared on every case because the display format is read once and cached; otherwise every
    // case would see the first display.
    engine::ClearPrimaryFormatCache();
    dd_.display = c.display;
    DDSURFACEDESC d;
    EXPECT_EQ(engine::ParseSurfaceTypeName(&dd_, c.name, &d), c.accepted) << c.name;
    if (c.accepted) {
      // An accepted primary carries only DDSD_CAPS and the primary caps, with no pixel format.
      EXPECT_EQ(d.dwFlags, ddraw::DDSD_CAPS) << c.name;
      EXPECT_EQ(d.ddsCaps.dwCaps, kPri) << c.name;
    }
  }
  EXPECT_EQ(dd_.live, 0);  // the probes of the display format are released
  engine::ClearPrimaryFormatCache();
  DDSURFACEDESC d;
  // With the cache empty and no adapter, a primary name cannot be matched and is refused.
  EXPECT_FALSE(engine::ParseSurfaceTypeName(nullptr, "PRI_5R6G5B", &d));
}

TEST_F(SurfaceCatalogueTest, PrimaryFormatIsReadOnceUntilCleared) {
  dd_.display = kPalette8;
  DDPIXELFORMAT format;
  // The first read probes a primary surface carrying only DDSD_CAPS and the primary caps, takes
  // its format, and releases it.
  ASSERT_TRUE(engine::GetPrimaryPixelFormat(&dd_, &format));
  EXPECT_EQ(std::memcmp(&format, &kPalette8, sizeof(format)), 0);
  ASSERT_EQ(dd_.created.size(), 1u);
  EXPECT_EQ(dd_.created[0].dwFlags, ddraw::DDSD_CAPS);
  EXPECT_EQ(dd_.created[0].ddsCaps.dwCaps, ddraw::DDSCAPS_PRIMARYSURFACE);
  EXPECT_EQ(dd_.live, 0);

  // The display changes its depth: the program goes on with what it read.
  dd_.display = kRgb565;
  DDSURFACEDESC d;
  EXPECT_TRUE(engine::ParseSurfaceTypeName(&dd_, "PRI_PAL8", &d));
  // Once the format is cached, neither an adapter nor an output is needed, and no further surface
  // is created.
  EXPECT_TRUE(engine::GetPrimaryPixelFormat(nullptr, nullptr));
  EXPECT_EQ(dd_.created.size(), 1u);

  engine::ClearPrimaryFormatCache();
  // After clearing, nothing is cached, and without an adapter the read fails.
  EXPECT_FALSE(engine::GetPrimaryPixelFormat(nullptr, &format));
  // Parsing with the adapter reads the display again and now sees 565, so PAL8 is refused and
  // 5R6G5B is accepted.
  EXPECT_FALSE(engine::ParseSurfaceTypeName(&dd_, "PRI_PAL8", &d));
  EXPECT_TRUE(engine::ParseSurfaceTypeName(&dd_, "PRI_5R6G5B", &d));
}

TEST_F(SurfaceCatalogueTest, UnreadablePrimaryFormatIsNotKept) {
  // A primary whose format cannot be read is still released, and the failure is not cached.
  dd_.pixelFormatFails = true;
  EXPECT_FALSE(engine::GetPrimaryPixelFormat(&dd_, nullptr));
  EXPECT_EQ(dd_.live, 0);
  dd_.pixelFormatFails = false;
  // When creation is refused the read fails as well. The final successful read shows that neither
  // failure was kept.
  dd_.creatable = [](const DDSURFACEDESC&) { return false; };
  EXPECT_FALSE(engine::GetPrimaryPixelFormat(&dd_, nullptr));
  DDSURFACEDESC d;
  EXPECT_FALSE(engine::ParseSurfaceTypeName(&dd_, "PRI_5R6G5B", &d));
  dd_.creatable = [](const DDSURFACEDESC&) { return true; };
  EXPECT_TRUE(engine::GetPrimaryPixelFormat(&dd_, nullptr));
}

TEST_F(SurfaceCatalogueTest, TypeNamesOfParsedNames) {
  dd_.display = kRgb32;
  // Names come back with an upper-case prefix and without trailing text. RGB and YUV codes are
  // rebuilt from the mask pattern, so a zero fourth pair disappears, unknown letters and
  // overwritten fields become X, and adjacent X runs merge, as 8X8X8X8X becomes 32X.
  const std::string_view cases[][2] = {
      {"OFF_5R6G5B", "OFF_5R6G5B"},     {"OVL_1X5R5G5B", "OVL_1X5R5G5B"},
      {"OFF_8X8R8G8B", "OFF_8X8R8G8B"}, {"OFF_8R8G8B", "OFF_8R8G8B"},
      {"OFF_5R6G5B0X", "OFF_5R6G5B"},   {"ovl_YUY2", "OVL_YUY2"},
      {"OFF_IF09_x", "OFF_IF09"},       {"off_pal8", "OFF_PAL8"},
      {"OVL_PAL4", "OVL_PAL4"},         {"OFF_8Y4U4V", "OFF_8Y4U4V"},
      {"OFF_5r6G5B", "OFF_5X6G5B"},     {"OFF_4R4R4G4B", "OFF_4X4R4G4B"},
      {"OFF_8X8X8X8X", "OFF_32X"},      {"PRI_8X8R8G8B", "PRI_8X8R8G8B"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(engine::SurfaceTypeName(MustParse(c[0])), c[1]) << c[0];
  }
}

TEST_F(SurfaceCatalogueTest, TypeNamesOfOtherDescriptions) {
  struct Case {
    DDSURFACEDESC desc;
    std::string_view name;
  };
  // With no pixel format flag, a kind outside RGB, YUV, FourCC and palette, or caps naming no
  // single type, the name is empty. A primary is named from its format field even with DDSD_CAPS
  // alone. Bits above the masks become X, as 40 bits with 24 bits of masks give 16X8R8G8B.
  const Case cases[] = {
      {Desc(kOff, kRgb565, ddraw::DDSD_CAPS), ""},  // no pixel format
      {Desc(kOff, kPalette8, ddraw::DDSD_CAPS), ""},
      {Desc(kOff, Format(ddraw::DDPF_ALPHA, 8, 0, 0, 0)), ""},
      {Desc(ddraw::DDSCAPS_VIDEOMEMORY, kRgb565), ""},
      {Desc(kOff | ddraw::DDSCAPS_OVERLAY, kRgb565), ""},
      {Desc(ddraw::DDSCAPS_PRIMARYSURFACE, kRgb565, ddraw::DDSD_CAPS), "PRI_5R6G5B"},
      {Desc(kPri, Format(0, 0, 0, 0, 0), ddraw::DDSD_CAPS), "PRI_"},
      {Desc(kOff | ddraw::DDSCAPS_SYSTEMMEMORY, kRgb555), "OFF_1X5R5G5B"},
      {Desc(kOvl, Format(ddraw::DDPF_YUV, 12, 0xFF0, 0xC, 0x3)), "OVL_8Y2U2V"},
      {Desc(kOvl, Format(ddraw::DDPF_FOURCC, 0, 0, 0, 0)), "OVL_"},
      {Desc(kOff, Rgb(16, 0, 0, 0)), "OFF_16X"},
      {Desc(kOff, Rgb(0, 0xFF, 0, 0)), "OFF_"},
      // Mask bits above the bit count do not show.
      {Desc(kOff, Rgb(8, 0xF00, 0xF0, 0xF)), "OFF_4G4B"},
      {Desc(kOff, Rgb(40, 0xFF0000, 0xFF00, 0xFF)), "OFF_16X8R8G8B"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine::SurfaceTypeName(c.desc), c.name) << c.name;
  }
  // A bit count no format has: the name is cut to the catalogue's limit.
  std::string huge = engine::SurfaceTypeName(Desc(kOff, Rgb(0xFFFFFFFF, 1, 2, 4)));
  // The pattern keeps only its highest bits up to the limit, so the masks in the low three bits
  // never appear.
  EXPECT_EQ(huge, "OFF_79X");
}

TEST_F(SurfaceCatalogueTest, MaskPatterns) {
  struct Case {
    DDPIXELFORMAT format;
    std::string_view pattern;
    std::string_view code;
  };
  // The pattern has one letter per bit for dwRGBBitCount bits, highest bit first, with X where no
  // mask covers the bit; the code is that pattern run-length encoded.
  const Case cases[] = {
      {kRgb565, "RRRRRGGGGGGBBBBB", "5R6G5B"},
      {kRgb555, "XRRRRRGGGGGBBBBB", "1X5R5G5B"},
      {Rgb(24, 0xFF0000, 0xFF00, 0xFF), "RRRRRRRRGGGGGGGGBBBBBBBB", "8R8G8B"},
      {kRgb32, "XXXXXXXXRRRRRRRRGGGGGGGGBBBBBBBB", "8X8R8G8B"},
      {Format(ddraw::DDPF_YUV, 8, 0xC3, 0x30, 0x0C), "YYUUVVYY", "2Y2U2V2Y"},
      // Overlapping masks: the later letter wins.
      {Rgb(4, 0xF, 0x6, 0x2), "RGBR", "1R1G1B1R"},
      {Rgb(12, 0, 0, 0), "XXXXXXXXXXXX", "12X"},
      {Rgb(0, 0xFF, 0, 0), "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine::MaskPattern(c.format), c.pattern) << c.code;
    EXPECT_EQ(engine::MaskPatternCode(c.format), c.code) << c.code;
  }
  // However large the bit count, the pattern is capped at kMaxSurfaceTypeName letters.
  EXPECT_EQ(engine::MaskPattern(Rgb(1000, 0, 0, 0xFFFFFFFF)),
            std::string(engine::kMaxSurfaceTypeName, 'X'));
}

TEST_F(SurfaceCatalogueTest, DescriptionsInBothLanguages) {
  dd_.display = kRgb32;
  struct Case {
    std::string_view name;
    std::string_view english;
    std::string_view german;
  };
  // A description gives the kind, the bit count, and for RGB or YUV the letter order and the mask
  // pattern. Of these cases only the kind word differs by language, as Primary shows.
  const Case cases[] = {
      {"OVL_YUY2", "Overlay, 16 bit, YUY2", "Overlay, 16 bit, YUY2"},
      {"OFF_IF09", "Offscreen, 9 bit, IF09", "Offscreen, 9 bit, IF09"},
      {"OFF_5R6G5B", "Offscreen, 16 bit, RGB, RRRRRGGGGGGBBBBB",
       "Offscreen, 16 bit, RGB, RRRRRGGGGGGBBBBB"},
      {"OFF_PAL8", "Offscreen, 8 bit, Palette 8 bit", "Offscreen, 8 bit, Palette 8 bit"},
      {"OVL_PAL4", "Overlay, 4 bit, Palette 4 bit", "Overlay, 4 bit, Palette 4 bit"},
      {"PRI_8X8R8G8B", "Primary, 32 bit, RGB, XXXXXXXXRRRRRRRRGGGGGGGGBBBBBBBB",
       "Prim\xE4r, 32 bit, RGB, XXXXXXXXRRRRRRRRGGGGGGGGBBBBBBBB"},
      // The letters by their masks, the largest first.
      {"OFF_5B6G5R", "Offscreen, 16 bit, BGR, BBBBBGGGGGGRRRRR",
       "Offscreen, 16 bit, BGR, BBBBBGGGGGGRRRRR"},
      {"OVL_2G3R3B", "Overlay, 8 bit, GRB, GGRRRBBB", "Overlay, 8 bit, GRB, GGRRRBBB"},
      {"OFF_4V4U8Y", "Offscreen, 16 bit, VUY, VVVVUUUUYYYYYYYY",
       "Offscreen, 16 bit, VUY, VVVVUUUUYYYYYYYY"},
      // Equal masks keep the order R, G, B.
      {"OFF_8X0B0G0R", "Offscreen, 8 bit, RGB, XXXXXXXX", "Offscreen, 8 bit, RGB, XXXXXXXX"},
  };
  for (Language language : {Language::English, Language::German}) {
    platform::resources::OverrideLanguage(language);
    for (const Case& c : cases) {
      EXPECT_EQ(engine::SurfaceTypeDescription(MustParse(c.name), 80),
                language == Language::English ? c.english : c.german)
          << c.name;
    }
    // A description the catalogue cannot name gives the localized word for unknown.
    EXPECT_EQ(engine::SurfaceTypeDescription(Desc(kOff, kRgb565, ddraw::DDSD_CAPS), 80),
              language == Language::English ? "unknown" : "unbekannt");
    EXPECT_EQ(engine::SurfaceTypeDescription(Desc(kOff | ddraw::DDSCAPS_OVERLAY, kRgb565), 80),
              language == Language::English ? "unknown" : "unbekannt");
  }
}

TEST_F(SurfaceCatalogueTest, PrimaryDescriptionsShowTheDisplayDepth) {
  // A primary description of its own 16-bit format on a 32-bit display.
  const DDSURFACEDESC primary = Desc(kPri, kRgb565, ddraw::DDSD_CAPS);
  // Before the display format is read, a primary shows depth 0: its depth comes from the cached
  // display format, not from its own format.
  EXPECT_EQ(engine::SurfaceTypeDescription(primary, 80), "Primary, 0 bit, RGB, RRRRRGGGGGGBBBBB");
  dd_.display = kRgb32;
  ASSERT_TRUE(engine::GetPrimaryPixelFormat(&dd_, nullptr));
  EXPECT_EQ(engine::SurfaceTypeDescription(primary, 80), "Primary, 32 bit, RGB, RRRRRGGGGGGBBBBB");
  EXPECT_EQ(engine::SurfaceTypeDescription(Desc(kPri, Format(0, 0, 0, 0, 0), 1), 80),
            "Primary, 32 bit, YUV, ");
}

TEST_F(SurfaceCatalogueTest, DescriptionsAreCutToTheBuffer) {
  const DDSURFACEDESC rgb = Desc(kOff, kRgb565);
  const DDSURFACEDESC none = Desc(kOff, kRgb565, ddraw::DDSD_CAPS);
  struct Case {
    const DDSURFACEDESC* desc;
    size_t buffer;
    std::string_view text;
  };
  // The buffer size includes room for a terminator, so text is cut to one character less: 41 keeps
  // all 40 characters, 40 drops the last, and sizes 1 and 0 give empty text.
  const Case cases[] = {
      {&rgb, 41, "Offscreen, 16 bit, RGB, RRRRRGGGGGGBBBBB"},
      {&rgb, 40, "Offscreen, 16 bit, RGB, RRRRRGGGGGGBBBB"},
      {&rgb, 10, "Offscreen"},
      {&rgb, 1, ""},
      {&rgb, 0, ""},
      {&none, 4, "unk"},
      {&none, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine::SurfaceTypeDescription(*c.desc, c.buffer), c.text) << c.buffer;
  }
}

class SurfaceListTest : public SurfaceCatalogueTest {
 protected:
  // Builds a dialog from a two-control template and binds a multiline edit box for the log and a
  // combo box to its controls. The configuration path points at a file in a temporary directory
  // that each test writes.
  SurfaceListTest()
      : dialog_(Template()),
        logBox_(dialog_, Template().controls[0]),
        comboBox_(dialog_, Template().controls[1]) {
    path_ = dir_.Join("VIDPROBE.INI");
    common::SetConfigFilePath(path_);
  }
  static ui::DialogTemplate Template() {
    ui::DialogTemplate t;
    t.name = "TEST";
    t.controls.push_back({1012, ui::ControlKind::Edit, "", 0, 0, 100, 100, ui::kMultiline});
    t.controls.push_back({1020, ui::ControlKind::ComboBox, "", 0, 0, 100, 100, 0});
    return t;
  }
  void WriteConfig(std::string_view text) { testsupport::WriteFile(path_, text); }
  // Canonical names of the list's entries, in list order.
  static std::vector<std::string> Names(const engine::SurfaceList& list) {
    std::vector<std::string> names;
    for (const DDSURFACEDESC& d : list.Entries()) names.push_back(engine::SurfaceTypeName(d));
    return names;
  }

  testsupport::TempMachineRoot machine_;
  testsupport::TempDir dir_;
  std::string path_;
  // Declared before the controls, which take it in their constructors, so it is built first.
  ui::Dialog dialog_;
  ui::EditBox logBox_;
  ui::ListControl comboBox_;
  ui::EditBox* log_ = &logBox_;
  ui::ListControl* combo_ = &comboBox_;
};

// BuildSurfaceList is given only the TESTFILENAMES section, so the TESTFILES entry must never be
// listed. BAD_NAME does not parse, and the keys keep their file order.
constexpr char kCatalogue[] =
    "[TESTFILENAMES]\r\n"
    "OVL_YUY2=ovl_yuy2.dat\r\n"
    "OVL_UYVY=ovl_uyvy.dat\r\n"
    "OFF_5R6G5B=off_565.dat\r\n"
    "BAD_NAME=bad.dat\r\n"
    "OFF_8X8R8G8B=off_888.dat\r\n"
    "PRI_PAL8=pri_pal8.dat\r\n"
    "PRI_5R6G5B=pri_565.dat\r\n"
    "ovl_5r6G5B=ovl_565.dat\r\n"
    "[TESTFILES]\r\n"
    "OFF_1X5R5G5B=off_555.dat\r\n";

// The adapter refuses UYVY and 32-bit surfaces.
bool RefusesSome(const DDSURFACEDESC& d) {
  const DDPIXELFORMAT& f = d.ddpfPixelFormat;
  // Requests without a pixel format, such as the display format probe, are always allowed.
  if ((d.dwFlags & ddraw::DDSD_PIXELFORMAT) == 0) return true;
  // Pure FourCC requests succeed except UYVY; any other format is refused at 32 bits.
  if (f.dwFlags == ddraw::DDPF_FOURCC) return f.dwFourCC != engine::TextToFourCC("UYVY");
  return f.dwRGBBitCount != 32;
}

TEST_F(SurfaceListTest, ListsTheCreatableTypesInKeyOrder) {
  WriteConfig(kCatalogue);
  dd_.creatable = RefusesSome;
  // Both debug settings give the same list; only the log differs.
  for (int debug = 0; debug <= 1; ++debug) {
    engine::SetEngineSwitches({.debug = debug});
    log_->SetText("");
    dd_.created.clear();
    engine::ClearPrimaryFormatCache();
    engine::SurfaceList list;
    // PRI_PAL8 fails to match the 565 display, UYVY and 8X8R8G8B are refused by the adapter, and
    // BAD_NAME does not parse. The lower-case key ovl_5r6G5B is listed under its canonical name
    // OVL_5X6G5B.
    ASSERT_EQ(engine::BuildSurfaceList(&dd_, list, "TESTFILENAMES", log_), 0);
    EXPECT_EQ(Names(list),
              (std::vector<std::string>{"OVL_YUY2", "OFF_5R6G5B", "PRI_5R6G5B", "OVL_5X6G5B"}));
    // Every listed type was created with the very description the list holds.
    std::vector<DDSURFACEDESC> types;
    // The display format probe does not have the parser's size and width, so this filter leaves
    // one description per listed type.
    for (const DDSURFACEDESC& d : dd_.created)
      if (d.dwSize == sizeof(DDSURFACEDESC) && d.dwWidth == 352) types.push_back(d);
    ASSERT_EQ(types.size(), static_cast<size_t>(list.Count()));
    for (int32_t i = 0; i < list.Count(); ++i) EXPECT_TRUE(SameDesc(types[i], list.At(i))) << i;
    EXPECT_EQ(dd_.live, 0);
    // In debug mode each key is logged as written in the file, including keys that never reach the
    // adapter.
    EXPECT_EQ(log_->text(), debug ? "OVL_YUY2: CREATE OK\r\n"
                                    "OVL_UYVY: CREATE FAILED\r\n"
                                    "OFF_5R6G5B: CREATE OK\r\n"
                                    "BAD_NAME: CREATE FAILED\r\n"
                                    "OFF_8X8R8G8B: CREATE FAILED\r\n"
                                    "PRI_PAL8: CREATE FAILED\r\n"
                                    "PRI_5R6G5B: CREATE OK\r\n"
                                    "ovl_5r6G5B: CREATE OK\r\n"
                                  : "");
  }
}

TEST_F(SurfaceListTest, SectionsWithoutTypesGiveAnEmptyList) {
  const std::string_view configs[] = {
      "[TESTFILENAMES]\r\n[TESTFILES]\r\nOVL_YUY2=x.dat\r\n",
      "[TESTFILES]\r\nOVL_YUY2=x.dat\r\n",
      "",
  };
  // Each configuration is written over a full catalogue after a non-empty build, showing that a
  // rebuild empties the list rather than keeping old entries.
  for (std::string_view config : configs) {
    WriteConfig(kCatalogue);
    engine::SurfaceList list;
    ASSERT_EQ(engine::BuildSurfaceList(&dd_, list, "TESTFILENAMES", log_), 0);
    ASSERT_FALSE(list.Empty());
    WriteConfig(config);
    EXPECT_EQ(engine::BuildSurfaceList(&dd_, list, "TESTFILENAMES", log_), 0);
    EXPECT_EQ(list.Count(), 0) << config;
  }
  // No configuration file at all.
  common::SetConfigFilePath(dir_.Join("MISSING.INI"));
  engine::SurfaceList list;
  EXPECT_EQ(engine::BuildSurfaceList(&dd_, list, "TESTFILENAMES", log_), 0);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(SurfaceListTest, WithoutDirectDrawNothingIsListed) {
  WriteConfig(kCatalogue);
  engine::SetEngineSwitches({.debug = 1});
  engine::SurfaceList list;
  // A null log is accepted. With a log and debug on, every key is reported failed because no
  // adapter can create it.
  EXPECT_EQ(engine::BuildSurfaceList(nullptr, list, "TESTFILENAMES", nullptr), 0);
  EXPECT_EQ(engine::BuildSurfaceList(nullptr, list, "TESTFILENAMES", log_), 0);
  EXPECT_EQ(list.Count(), 0);
  std::string expected;
  for (const char* key : {"OVL_YUY2", "OVL_UYVY", "OFF_5R6G5B", "BAD_NAME", "OFF_8X8R8G8B",
                          "PRI_PAL8", "PRI_5R6G5B", "ovl_5r6G5B"})
    expected += std::string(key) + ": CREATE FAILED\r\n";
  EXPECT_EQ(log_->text(), expected);
}

TEST_F(SurfaceListTest, AListThatCannotGrowEndsTheBuild) {
  WriteConfig(kCatalogue);
  struct Case {
    size_t failingEntry;  // the entry whose growth fails, counted from 1
    int debug;
    std::vector<std::string> listed;
    std::string_view log;
  };
  // Case 1 fails the first growth, so nothing is listed and the log names GlobalAlloc. Case 2
  // fails the second growth, keeps the first entry and names GlobalReAlloc. Case 3 fails without
  // debug and logs nothing.
  const Case cases[] = {
      {1, 1, {}, "OVL_YUY2: CREATE OK\r\n: GlobalAlloc Failed\r\nUnknown error: 0x00000008.\r\n"},
      {2,
       1,
       {"OVL_YUY2"},
       "OVL_YUY2: CREATE OK\r\nOVL_UYVY: CREATE OK\r\n: GlobalReAlloc Failed\r\n"
       "Unknown error: 0x00000008.\r\n"},
      {3, 0, {"OVL_YUY2", "OVL_UYVY"}, ""},
  };
  for (const Case& c : cases) {
    engine::SetEngineSwitches({.debug = c.debug});
    log_->SetText("");
    dd_.created.clear();
    // Arms the failure once the adapter has created the failingEntry-th surface, sized for a list
    // of that many entries: for entry 2, 2 * 108 = 216 bytes.
    dd_.afterCreate = [&] {
      if (dd_.created.size() == c.failingEntry) gFailSize = c.failingEntry * sizeof(DDSURFACEDESC);
    };
    engine::SurfaceList list;
    EXPECT_EQ(engine::BuildSurfaceList(&dd_, list, "TESTFILENAMES", log_), report::ERR_NOMEMORY);
    EXPECT_EQ(gFailSize, 0u) << "the growth did not allocate";
    EXPECT_EQ(Names(list), c.listed);
    EXPECT_EQ(log_->text(), c.log);
    EXPECT_EQ(dd_.created.size(), c.failingEntry);  // no key after the failure was tried
    // The surface whose entry could not be stored is still released.
    EXPECT_EQ(dd_.live, 0);
  }
}

TEST_F(SurfaceListTest, ComboShowsTheListInOrder) {
  dd_.display = kPalette8;
  engine::SurfaceList list;
  for (std::string_view name : {"OVL_YUY2", "OFF_5R6G5B", "PRI_PAL8", "OFF_5B6G5R"})
    ASSERT_EQ(list.Append(MustParse(name)), 0);
  DDSURFACEDESC wide = MustParse("OFF_8X8R8G8B");
  // 70 bits with 32 bits of masks puts 38 X above the 8 spare bits, giving 46 X. The description
  // then exceeds the combo's text limit and is cut to 79 characters.
  wide.ddpfPixelFormat.dwRGBBitCount = 70;
  ASSERT_EQ(list.Append(wide), 0);

  // A stale item shows that the combo is cleared before it is filled.
  combo_->Add("stale");
  engine::FillSurfaceCombo(combo_, list);
  EXPECT_EQ(combo_->items().Items(),
            (std::vector<std::string>{
                "Overlay, 16 bit, YUY2", "Offscreen, 16 bit, RGB, RRRRRGGGGGGBBBBB",
                "Primary, 8 bit, Palette 8 bit", "Offscreen, 16 bit, BGR, BBBBBGGGGGGRRRRR",
                "Offscreen, 70 bit, RGB, " + std::string(46, 'X') + "RRRRRRRRG"}));
  EXPECT_EQ(combo_->At(4).size(), 79u);
  // The first item is selected after filling.
  EXPECT_EQ(combo_->Selection(), 0);

  // An empty list leaves the combo empty with nothing selected.
  list.Reset();
  engine::FillSurfaceCombo(combo_, list);
  EXPECT_EQ(combo_->Count(), 0);
  EXPECT_EQ(combo_->Selection(), platform::StringList::kNone);
}

}  // namespace
