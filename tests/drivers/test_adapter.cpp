// The emulated display adapter through DDRAW.DLL, loaded as the program loads it: the shipped
// profiles, which surfaces each adapter creates and how it refuses the others, pitch, caps and
// video memory, locks, device contexts, blits, colour fills, overlays at scan-out, palettes,
// clippers, the capability record, broken profiles, the profile selection and the atom table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ddraw/adapter.h"
#include "platform/abi/ddraw.h"
#include "platform/module.h"
#include "platform/window_system.h"
#include "support/adapter_machine.h"
#include "support/ddraw_helpers.h"
#include "support/temp_dir.h"

namespace {

using testsupport::FourCC;
using testsupport::Palette;
using testsupport::Ref;
using testsupport::Rgb;

using namespace ddraw;
namespace module = platform::module;

// The same handle is set as the cooperative window and on the clipper, where the clipper test
// reads it back.
constexpr HWND kWindow = 0x4711;
// This order is the column order of kCreatable and of the expected array in the atom test, and the
// loops index both with the same p.
const char* const kProfiles[] = {"TAVO.INI", "GENERIC.INI",   "PAL8.INI",
                                 "PAL4.INI", "NOOVERLAY.INI", "SMALLVRAM.INI"};

// A reference that is released at the end of its scope.

constexpr DWORD kOff = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
constexpr DWORD kOvl = DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY;
constexpr DWORD kPri = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY;

// A surface type as the program describes it: 352 x 288, or the primary with only its caps.
struct SurfaceType {
  const char* name;
  DWORD caps;
  // Empty only for the primary, whose size and format come from the display; Describe then sets
  // nothing but the caps.
  std::optional<DDPIXELFORMAT> format;
};

// The rows run from formats some profile accepts to requests that every profile refuses: an
// unknown FourCC, and red and green masks that share bits (0xF800 and 0xFC00). The last row asks
// for a 32-bit offscreen surface without DDSCAPS_VIDEOMEMORY, which the layout and memory tests
// show is placed in system memory.
const SurfaceType kTypes[] = {
    {"OVL_YUY2", kOvl, FourCC("YUY2")},
    {"OVL_UYVY", kOvl, FourCC("UYVY")},
    {"OVL_5R6G5B", kOvl, Rgb(16, 0xF800, 0x07E0, 0x001F)},
    {"OFF_YUY2", kOff, FourCC("YUY2")},
    {"OFF_UYVY", kOff, FourCC("UYVY")},
    {"OFF_5R6G5B", kOff, Rgb(16, 0xF800, 0x07E0, 0x001F)},
    {"OFF_1X5R5G5B", kOff, Rgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000)},
    {"OFF_8R8G8B", kOff, Rgb(24, 0xFF0000, 0xFF00, 0xFF)},
    {"OFF_8X8R8G8B", kOff, Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)},
    {"OFF_PAL8", kOff, Palette(8)},
    {"OFF_PAL4", kOff, Palette(4)},
    {"OFF_PAL8_without_RGB_flag", kOff,
     [] {
       // Same as Palette(8) but with dwFlags cut down to the palette-index flag alone; kCreatable
       // expects the same results for it as for OFF_PAL8.
       DDPIXELFORMAT f = Palette(8);
       f.dwFlags = DDPF_PALETTEINDEXED8;
       return f;
     }()},
    {"OFF_ABCD", kOff, FourCC("ABCD")},
    {"OFF_overlapping_masks", kOff, Rgb(16, 0xF800, 0xFC00, 0x001F)},
    {"PRI", kPri, std::nullopt},
    {"OFF_8X8R8G8B_system", DDSCAPS_OFFSCREENPLAIN, Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)},
};

// An unknown name records a non-fatal failure and returns the first row, so the calling test still
// runs to its end.
const SurfaceType& Type(const std::string& name) {
  for (const SurfaceType& type : kTypes) {
    if (name == type.name) return type;
  }
  ADD_FAILURE() << "no surface type " << name;
  return kTypes[0];
}

// Sets only what a CreateSurface request needs: the caps always, and width, height and pixel
// format when the type has a format. The 352 x 288 default is the size the tables are built on,
// e.g. a 16-bit pitch of 704.
DDSURFACEDESC Describe(const SurfaceType& type, DWORD width = 352, DWORD height = 288) {
  DDSURFACEDESC desc;
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = type.caps;
  if (type.format) {
    desc.dwFlags |= DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.ddpfPixelFormat = *type.format;
  }
  return desc;
}

// Assembles the pixel little-endian, taking its width from the format's bit count. In 4-bit
// surfaces two pixels share a byte and the even column is the high nibble, so byte 0x60 holds
// pixel 0 = 6 and pixel 1 = 0. Any count other than 4, 8, 16 or 24 is read as 32 bits.
uint32_t RawPixel(const DDSURFACEDESC& locked, int x, int y) {
  const uint8_t* row = static_cast<const uint8_t*>(locked.lpSurface) + y * locked.lPitch;
  switch (locked.ddpfPixelFormat.dwRGBBitCount) {
    case 4:
      return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
    case 8:
      return row[x];
    case 16:
      return row[2 * x] | (row[2 * x + 1] << 8);
    case 24:
      return row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
    default:
      // The top byte is widened to uint32_t before the shift, so a value of 0x80 or more is not
      // shifted into the sign bit of an int.
      return row[4 * x] | (row[4 * x + 1] << 8) | (row[4 * x + 2] << 16) |
             (uint32_t{row[4 * x + 3]} << 24);
  }
}

// Fills a packed 4:2:2 surface: luma y1 left of column split, y2 from there on.
void PaintYuy2(IDirectDrawSurface* surface, uint8_t y1, uint8_t y2, int split) {
  DDSURFACEDESC desc;
  desc.dwSize = sizeof(desc);
  ASSERT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  for (DWORD y = 0; y < desc.dwHeight; ++y) {
    uint8_t* row = static_cast<uint8_t*>(desc.lpSurface) + y * desc.lPitch;
    // Each step writes one pixel pair as Y, U, Y, V with neutral chroma 128. The split is compared
    // with the pair's first column, so an odd split takes effect at the next even column. At width
    // 352 the last pair ends at byte 703 of the 704-byte row.
    for (DWORD x = 0; x < desc.dwWidth; x += 2) {
      uint8_t luma = static_cast<int>(x) < split ? y1 : y2;
      row[2 * x] = luma;
      row[2 * x + 1] = 128;
      row[2 * x + 2] = luma;
      row[2 * x + 3] = 128;
    }
  }
  ASSERT_EQ(surface->Unlock(desc.lpSurface), DD_OK);
}

// The thresholds leave room for rounding in the YUV to RGB conversion. All three channels are
// tested alike, so the channel order of the value does not matter.
bool White(uint32_t rgb) {
  return (rgb >> 16 & 0xFF) >= 0xF0 && (rgb >> 8 & 0xFF) >= 0xF0 && (rgb & 0xFF) >= 0xF0;
}
bool Black(uint32_t rgb) {
  return (rgb >> 16 & 0xFF) <= 0x10 && (rgb >> 8 & 0xFF) <= 0x10 && (rgb & 0xFF) <= 0x10;
}

class AdapterTest : public ::testing::Test {
 protected:
  // The module is loaded by a mixed-case name, and the path check proves the lookup ignored case
  // and found DDRAW.DLL in the temporary machine's system directory.
  void SetUp() override {
    uint32_t error = 0;
    module_ = module::Load("DDraw.DLL", &error);
    ASSERT_NE(module_, nullptr) << "error " << error;
    ASSERT_EQ(module::ModulePath(module_), root_.system() + "/DDRAW.DLL");
    create_ = reinterpret_cast<DirectDrawCreateFn>(module::GetExport(module_, "DirectDrawCreate"));
    ASSERT_NE(create_, nullptr);
  }

  // The DirectDraw object is released before the module is freed, because its Release runs code
  // inside the module.
  void TearDown() override {
    directDraw_.reset();
    module::Free(module_);
  }

  void Select(const std::string& profile) { machine_.Select(profile); }

  // The DirectDraw object of the fixture on the given profile, cooperative level set.
  IDirectDraw* Open(const std::string& profile) {
    // The selection has to come before the create call. An existing object keeps the adapter on
    // its old profile, which is why the loops release directDraw_ before they open again.
    Select(profile);
    // Only an EXPECT: on failure the caller gets nullptr and stops at its own ASSERT, and the
    // message carries the adapter's last error text.
    HRESULT result = create_(nullptr, directDraw_.out(), nullptr);
    EXPECT_EQ(result, DD_OK) << adapter::LastError();
    if (directDraw_) {
      EXPECT_EQ(directDraw_->SetCooperativeLevel(kWindow, DDSCL_NORMAL), DD_OK);
    }
    return directDraw_.get();
  }

  HRESULT Create(const SurfaceType& type, Ref<IDirectDrawSurface>& surface, DWORD width = 352,
                 DWORD height = 288) {
    // For the primary, Describe ignores width and height.
    DDSURFACEDESC desc = Describe(type, width, height);
    return directDraw_->CreateSurface(&desc, surface.out(), nullptr);
  }

  DDSURFACEDESC DescOf(IDirectDrawSurface* surface) {
    DDSURFACEDESC desc;
    desc.dwSize = sizeof(desc);
    EXPECT_EQ(surface->GetSurfaceDesc(&desc), DD_OK);
    return desc;
  }

  // GetCaps is given both records, but only the driver record is returned; the capability test
  // checks the emulation record itself.
  DDCAPS Caps() {
    DDCAPS driver, emulation;
    driver.dwSize = emulation.dwSize = sizeof(DDCAPS);
    EXPECT_EQ(directDraw_->GetCaps(&driver, &emulation), DD_OK);
    return driver;
  }

  // machine_ must stay declared before root_, which is bound to machine_.root() during member
  // initialisation.
  testsupport::AdapterMachine machine_{VIDPROBE_ADAPTER_PROFILES, VIDPROBE_DDRAW_MODULE};
  const testsupport::TempMachineRoot& root_ = machine_.root();
  module::ModuleHandle module_ = nullptr;
  DirectDrawCreateFn create_ = nullptr;
  Ref<IDirectDraw> directDraw_;
};

// --- Which surfaces each adapter creates --------------------------------------------------------

constexpr HRESULT OK = DD_OK;
// Short names keep each kCreatable row in line with the profile columns.
constexpr HRESULT FMT = DDERR_UNSUPPORTEDFORMAT;
constexpr HRESULT NOHW = DDERR_NOOVERLAYHW;
constexpr HRESULT VMEM = DDERR_OUTOFVIDEOMEMORY;
constexpr HRESULT PIX = DDERR_INVALIDPIXELFORMAT;

struct Creatable {
  const char* type;
  HRESULT result[6];  // in the order of kProfiles
};

// Reading the columns: PAL4 and NOOVERLAY have no overlay hardware, TAVO and SMALLVRAM overlay
// YUY2 and UYVY, GENERIC and PAL8 only YUY2, and no profile overlays RGB. Palettised displays
// create offscreen surfaces only at their own palette depth. In SMALLVRAM a 32-bit surface in
// video memory needs 1408 * 288 = 405504 bytes against 1310720 - 960000 = 350720 free, so it
// fails, while the system-memory one is created. Overlapping masks fail on every profile.
const Creatable kCreatable[] = {
    //                        TAVO GENERIC PAL8 PAL4  NOOVL SMALLVRAM
    {"OVL_YUY2", {OK, OK, OK, NOHW, NOHW, OK}},
    {"OVL_UYVY", {OK, FMT, FMT, NOHW, NOHW, OK}},
    {"OVL_5R6G5B", {FMT, FMT, FMT, NOHW, NOHW, FMT}},
    {"OFF_YUY2", {OK, OK, FMT, FMT, OK, OK}},
    {"OFF_UYVY", {OK, OK, FMT, FMT, OK, OK}},
    {"OFF_5R6G5B", {OK, OK, FMT, FMT, OK, OK}},
    {"OFF_1X5R5G5B", {OK, OK, FMT, FMT, OK, OK}},
    {"OFF_8R8G8B", {OK, OK, FMT, FMT, OK, OK}},
    {"OFF_8X8R8G8B", {OK, OK, FMT, FMT, OK, VMEM}},
    {"OFF_PAL8", {FMT, FMT, OK, FMT, FMT, FMT}},
    {"OFF_PAL4", {FMT, FMT, FMT, OK, FMT, FMT}},
    {"OFF_PAL8_without_RGB_flag", {FMT, FMT, OK, FMT, FMT, FMT}},
    {"OFF_ABCD", {FMT, FMT, FMT, FMT, FMT, FMT}},
    {"OFF_overlapping_masks", {PIX, PIX, PIX, PIX, PIX, PIX}},
    {"PRI", {OK, OK, OK, OK, OK, OK}},
    {"OFF_8X8R8G8B_system", {OK, OK, FMT, FMT, OK, OK}},
};

TEST_F(AdapterTest, EachProfileCreatesItsSurfaceTypesAndRefusesTheOthers) {
  // p indexes both kProfiles and the result column.
  for (int p = 0; p < 6; ++p) {
    ASSERT_NE(Open(kProfiles[p]), nullptr);
    for (const Creatable& row : kCreatable) {
      Ref<IDirectDrawSurface> surface;
      EXPECT_EQ(Create(Type(row.type), surface), row.result[p]) << kProfiles[p] << " " << row.type;
      // A refused request must also leave the out pointer null.
      EXPECT_EQ(surface.get() != nullptr, row.result[p] == DD_OK)
          << kProfiles[p] << " " << row.type;
    }
    // Released so that the next Open can switch profile, since the profile does not change while
    // an object exists.
    directDraw_.reset();
  }
}

struct Layout {
  const char* profile;
  const char* type;
  LONG pitch;
  DWORD caps;
};

// Each pitch is bytes per row rounded up to the profile's stride alignment from kCaps. On TAVO
// (stride 8), 352 * 3 = 1056 stays as it is, while GENERIC (stride 64) rounds it to 1088. PAL8
// rounds 352 to 384 and its 800-pixel primary to 832. PAL4 packs two pixels per byte, so 352 / 2 =
// 176. The reported caps add DDSCAPS_VISIBLE to primaries and DDSCAPS_PALETTE to palettised
// surfaces.
const Layout kLayouts[] = {
    {"TAVO.INI", "OFF_5R6G5B", 704, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY},
    {"TAVO.INI", "OFF_8R8G8B", 1056, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY},
    {"TAVO.INI", "OVL_YUY2", 704, DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY},
    {"TAVO.INI", "PRI", 2048, DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY | DDSCAPS_VISIBLE},
    {"GENERIC.INI", "OFF_8R8G8B", 1088, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY},
    {"GENERIC.INI", "PRI", 3200, DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY | DDSCAPS_VISIBLE},
    {"PAL8.INI", "OFF_PAL8", 384, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PALETTE | DDSCAPS_VIDEOMEMORY},
    {"PAL8.INI", "PRI", 832,
     DDSCAPS_PRIMARYSURFACE | DDSCAPS_PALETTE | DDSCAPS_VIDEOMEMORY | DDSCAPS_VISIBLE},
    {"PAL4.INI", "OFF_PAL4", 176, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_PALETTE | DDSCAPS_VIDEOMEMORY},
    {"PAL4.INI", "PRI", 320,
     DDSCAPS_PRIMARYSURFACE | DDSCAPS_PALETTE | DDSCAPS_VIDEOMEMORY | DDSCAPS_VISIBLE},
    {"NOOVERLAY.INI", "OFF_8R8G8B", 1056, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY},
    {"SMALLVRAM.INI", "OFF_8X8R8G8B_system", 1408, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY},
};

TEST_F(AdapterTest, SurfacesReportTheirPitchAndCapsAndLockAtThatPitch) {
  for (const Layout& row : kLayouts) {
    ASSERT_NE(Open(row.profile), nullptr);
    Ref<IDirectDrawSurface> surface;
    ASSERT_EQ(Create(Type(row.type), surface), DD_OK) << row.profile << " " << row.type;
    DDSURFACEDESC desc = DescOf(surface.get());
    EXPECT_EQ(desc.lPitch, row.pitch) << row.profile << " " << row.type;
    EXPECT_EQ(desc.ddsCaps.dwCaps, row.caps) << row.profile << " " << row.type;
    EXPECT_EQ(desc.dwFlags & DDSD_PITCH, DDSD_PITCH);
    DDSURFACEDESC locked;
    locked.dwSize = sizeof(locked);
    // A lock must hand out the pitch GetSurfaceDesc reported, so rows sized from either match.
    ASSERT_EQ(surface->Lock(nullptr, &locked, 0, nullptr), DD_OK);
    EXPECT_EQ(locked.lPitch, row.pitch);
    EXPECT_NE(locked.lpSurface, nullptr);
    EXPECT_EQ(surface->Unlock(locked.lpSurface), DD_OK);
    surface.reset();
    directDraw_.reset();
  }
}

struct DisplayCase {
  const char* profile;
  DWORD width, height;
  DDPIXELFORMAT format;
};

const DisplayCase kDisplays[] = {
    {"TAVO.INI", 1024, 768, Rgb(16, 0xF800, 0x07E0, 0x001F)},
    {"GENERIC.INI", 800, 600, Rgb(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)},
    {"PAL8.INI", 800, 600, Palette(8)},
    {"PAL4.INI", 640, 480, Palette(4)},
    {"NOOVERLAY.INI", 1024, 768, Rgb(16, 0xF800, 0x07E0, 0x001F)},
    {"SMALLVRAM.INI", 800, 600, Rgb(16, 0xF800, 0x07E0, 0x001F)},
};

// The primary's size and format come from the profile's display mode, and CurrentDisplayMode must
// agree with what the surface reports.
TEST_F(AdapterTest, ThePrimaryIsTheScreenInTheProfilesMode) {
  for (const DisplayCase& row : kDisplays) {
    ASSERT_NE(Open(row.profile), nullptr);
    Ref<IDirectDrawSurface> primary;
    ASSERT_EQ(Create(Type("PRI"), primary), DD_OK);
    DDSURFACEDESC desc = DescOf(primary.get());
    EXPECT_EQ(desc.dwWidth, row.width) << row.profile;
    EXPECT_EQ(desc.dwHeight, row.height) << row.profile;
    DDPIXELFORMAT format;
    format.dwSize = sizeof(format);
    ASSERT_EQ(primary->GetPixelFormat(&format), DD_OK);
    // memcmp compares the whole structure, dwSize and unused fields included, so GetPixelFormat
    // must fill it exactly as Rgb or Palette build it.
    EXPECT_EQ(std::memcmp(&format, &row.format, sizeof(format)), 0) << row.profile;
    std::optional<adapter::DisplayMode> mode = adapter::CurrentDisplayMode();
    ASSERT_TRUE(mode.has_value());
    EXPECT_EQ(mode->width, static_cast<int>(row.width));
    EXPECT_EQ(mode->bitsPerPixel, static_cast<int>(row.format.dwRGBBitCount));
    primary.reset();
    directDraw_.reset();
  }
}

TEST_F(AdapterTest, EveryPrimaryViewsTheSameScreen) {
  ASSERT_NE(Open("TAVO.INI"), nullptr);
  Ref<IDirectDrawSurface> first, second;
  ASSERT_EQ(Create(Type("PRI"), first), DD_OK);
  ASSERT_EQ(Create(Type("PRI"), second), DD_OK);
  DDSURFACEDESC a, b;
  a.dwSize = b.dwSize = sizeof(DDSURFACEDESC);
  ASSERT_EQ(first->Lock(nullptr, &a, 0, nullptr), DD_OK);
  ASSERT_EQ(second->Lock(nullptr, &b, 0, nullptr), DD_OK);
  // Both primaries lock at the same time and return the same address: they are two views of one
  // screen buffer, so a byte written through one reads back through the other.
  EXPECT_EQ(a.lpSurface, b.lpSurface);
  static_cast<uint8_t*>(a.lpSurface)[0] = 0x5A;
  EXPECT_EQ(RawPixel(b, 0, 0), 0x5Au);
  EXPECT_EQ(first->Unlock(nullptr), DD_OK);
  EXPECT_EQ(second->Unlock(nullptr), DD_OK);
}

struct BadRequest {
  const char* what;
  DDSURFACEDESC desc;
  HRESULT result;
};

// Each case starts from a fresh Describe and breaks one thing. Caps naming two surface kinds, both
// memory kinds, flipping, or an overlay in system memory are invalid caps. A width on the primary,
// a missing width, or a zero dwSize are invalid parameters. 9000 exceeds the size limit in either
// direction. A YUY2 width must be even because the format packs pixel pairs.
std::vector<BadRequest> BadRequests() {
  std::vector<BadRequest> cases;
  auto add = [&](const char* what, DDSURFACEDESC desc, HRESULT result) {
    cases.push_back({what, desc, result});
  };
  DDSURFACEDESC d = Describe(Type("OFF_5R6G5B"));
  d.ddsCaps.dwCaps |= DDSCAPS_PRIMARYSURFACE;
  add("two kinds", d, DDERR_INVALIDCAPS);
  d = Describe(Type("OFF_5R6G5B"));
  d.ddsCaps.dwCaps |= DDSCAPS_SYSTEMMEMORY;
  add("video and system memory", d, DDERR_INVALIDCAPS);
  d = Describe(Type("OFF_5R6G5B"));
  d.ddsCaps.dwCaps |= DDSCAPS_FLIP;
  add("flipping", d, DDERR_INVALIDCAPS);
  d = Describe(Type("OVL_YUY2"));
  d.ddsCaps.dwCaps = DDSCAPS_OVERLAY | DDSCAPS_SYSTEMMEMORY;
  add("overlay in system memory", d, DDERR_INVALIDCAPS);
  d = Describe(Type("PRI"));
  d.dwFlags |= DDSD_WIDTH;
  d.dwWidth = 352;
  add("primary with a width", d, DDERR_INVALIDPARAMS);
  d = Describe(Type("OFF_5R6G5B"));
  d.dwFlags &= ~DDSD_WIDTH;
  add("no width", d, DDERR_INVALIDPARAMS);
  d = Describe(Type("OFF_5R6G5B"));
  d.dwSize = 0;
  add("no size", d, DDERR_INVALIDPARAMS);
  add("too wide", Describe(Type("OFF_5R6G5B"), 9000, 10), DDERR_TOOBIGWIDTH);
  add("too high", Describe(Type("OFF_5R6G5B"), 10, 9000), DDERR_TOOBIGHEIGHT);
  add("odd YUY2 width", Describe(Type("OFF_YUY2"), 351, 288), DDERR_INVALIDPARAMS);
  return cases;
}

TEST_F(AdapterTest, MalformedSurfaceRequestsAreRefused) {
  ASSERT_NE(Open("TAVO.INI"), nullptr);
  for (BadRequest& row : BadRequests()) {
    Ref<IDirectDrawSurface> surface;
    EXPECT_EQ(directDraw_->CreateSurface(&row.desc, surface.out(), nullptr), row.result)
        << row.what;
    // Every refusal must also leave the out pointer null.
    EXPECT_EQ(surface.get(), nullptr) << row.what;
  }
}

TEST_F(AdapterTest, DirectDrawCreateAndTheCooperativeLevel) {
  Select("TAVO.INI");
  Ref<IDirectDraw> object;
  int driver = 0, outer = 0;
  // A non-null driver GUID, an aggregation pointer and a null out pointer are each refused.
  EXPECT_EQ(create_(&driver, object.out(), nullptr), DDERR_INVALIDDIRECTDRAWGUID);
  EXPECT_EQ(create_(nullptr, object.out(), &outer), DDERR_INVALIDPARAMS);
  EXPECT_EQ(create_(nullptr, nullptr, nullptr), DDERR_INVALIDPARAMS);
  ASSERT_EQ(create_(nullptr, object.out(), nullptr), DD_OK);
  DDSURFACEDESC desc = Describe(Type("PRI"));
  Ref<IDirectDrawSurface> surface;
  // Surfaces need a cooperative level first; full-screen exclusive is refused, while the normal
  // level is accepted.
  EXPECT_EQ(object->CreateSurface(&desc, surface.out(), nullptr), DDERR_NOCOOPERATIVELEVELSET);
  EXPECT_EQ(object->SetCooperativeLevel(kWindow, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN),
            DDERR_UNSUPPORTED);
  EXPECT_EQ(object->SetCooperativeLevel(kWindow, DDSCL_NORMAL), DD_OK);
  EXPECT_EQ(object->CreateSurface(&desc, surface.out(), nullptr), DD_OK);
}

// --- Video memory -------------------------------------------------------------------------------

TEST_F(AdapterTest, VideoMemoryRunsOutAndReleasingGivesItBack) {
  ASSERT_NE(Open("SMALLVRAM.INI"), nullptr);
  // The reported total already leaves out the visible screen, so all of it is free before the
  // first surface.
  const DWORD total = Caps().dwVidMemTotal;
  EXPECT_EQ(Caps().dwVidMemFree, total);
  Ref<IDirectDrawSurface> first, second, overlay, system;
  ASSERT_EQ(Create(Type("OFF_5R6G5B"), first), DD_OK);
  // A 352 x 288 16-bit surface takes 704 * 288 = 202752 bytes. What SMALLVRAM has left is too
  // little for a second surface of that size, and the YUY2 overlay needs the same 202752.
  EXPECT_EQ(Caps().dwVidMemFree, total - 704 * 288);
  EXPECT_EQ(Create(Type("OFF_5R6G5B"), second), DDERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(Create(Type("OVL_YUY2"), overlay), DDERR_OUTOFVIDEOMEMORY);
  // System memory is not the adapter's.
  ASSERT_EQ(Create(Type("OFF_8X8R8G8B_system"), system), DD_OK);
  EXPECT_EQ(Caps().dwVidMemFree, total - 704 * 288);
  first.reset();
  // Releasing the surface returns its bytes at once, which makes room for the second request.
  EXPECT_EQ(Caps().dwVidMemFree, total);
  EXPECT_EQ(Create(Type("OFF_5R6G5B"), second), DD_OK);
}

TEST_F(AdapterTest, VideoMemoryIsHandedOutFirstFit) {
  ASSERT_NE(Open("TAVO.INI"), nullptr);
  // Locks and unlocks just to read the surface's start address.
  auto address = [](IDirectDrawSurface* surface) {
    DDSURFACEDESC desc;
    desc.dwSize = sizeof(desc);
    EXPECT_EQ(surface->Lock(nullptr, &desc, 0, nullptr), DD_OK);
    EXPECT_EQ(surface->Unlock(nullptr), DD_OK);
    return static_cast<uint8_t*>(desc.lpSurface);
  };
  Ref<IDirectDrawSurface> a, b, c, d;
  // Each 64 x 64 16-bit surface has pitch 128 and takes 128 * 64 = 8192 bytes, and the three are
  // placed back to back.
  ASSERT_EQ(Create(Type("OFF_5R6G5B"), a, 64, 64), DD_OK);
  ASSERT_EQ(Create(Type("OFF_5R6G5B"), b, 64, 64), DD_OK);
  ASSERT_EQ(Create(Type("OFF_5R6G5B"), c, 64, 64), DD_OK);
  uint8_t* hole = address(b.get());
  EXPECT_EQ(address(a.get()) + 128 * 64, hole);
  EXPECT_EQ(hole + 128 * 64, address(c.get()));
  b.reset();
  // A 32 x 64 surface (pitch 64, 4096 bytes) fits the 8192-byte hole left by b, and first fit puts
  // it at the hole's start rather than after c.
  ASSERT_EQ(Create(Type("OFF_5R6G5B"), d, 32, 64), DD_OK);
  EXPECT_EQ(address(d.get()), hole);
}

// --- Locks and device contexts -----------------------------------------------------------------

TEST_F(AdapterTest, LockUnlockAndTheDeviceContextExcludeEachOther) {
  ASSERT_NE(Open("TAVO.INI"), nullptr);
  Ref<IDirectDrawSurface> surface, yuv;
  ASSERT_EQ(Create(Type("OFF_5R6G5B"), surface), DD_OK);
  DDSURFACEDESC desc, again;
  desc.dwSize = again.dwSize = sizeof(DDSURFACEDESC);
  ASSERT_EQ(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
  // Locks do not nest: a second lock fails, and so does GetDC while locked.
  EXPECT_EQ(surface->Lock(nullptr, &again, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
  HDC dc = nullptr;
  EXPECT_EQ(surface->GetDC(&dc), DDERR_SURFACEBUSY);
  // Marks the pixel at column 10, row 20 (byte 2 * 10 of that row) so the rectangle lock below can
  // be checked against it.
  static_cast<uint8_t*>(desc.lpSurface)[20 * desc.lPitch + 2 * 10] = 0x34;
  EXPECT_EQ(surface->Unlock(desc.lpSurface), DD_OK);
  EXPECT_EQ(surface->Unlock(desc.lpSurface), DDERR_NOTLOCKED);

  RECT part{10, 20, 30, 40};
  ASSERT_EQ(surface->Lock(&part, &again, 0, nullptr), DD_OK);
  // A rectangle lock points at its top-left pixel inside the same buffer, at the same pitch.
  EXPECT_EQ(again.lpSurface, static_cast<uint8_t*>(desc.lpSurface) + 20 * desc.lPitch + 2 * 10);
  EXPECT_EQ(*static_cast<uint8_t*>(again.lpSurface), 0x34);
  EXPECT_EQ(surface->Unlock(nullptr), DD_OK);
  RECT outside{340, 0, 360, 10};
  // The right edge 360 lies past the 352-pixel width, so the lock is refused rather than clipped.
  EXPECT_EQ(surface->Lock(&outside, &again, 0, nullptr), DDERR_INVALIDPARAMS);

  ASSERT_EQ(surface->GetDC(&dc), DD_OK);
  EXPECT_EQ(surface->Lock(nullptr, &again, 0, nullptr), DDERR_SURFACEBUSY);
  // Column 352 is one past the last column, so the device context reports CLR_INVALID for it.
  EXPECT_EQ(dc->GetPixel(352, 0), CLR_INVALID);
  EXPECT_EQ(surface->ReleaseDC(dc), DD_OK);
  EXPECT_EQ(surface->ReleaseDC(dc), DDERR_NODC);

  ASSERT_EQ(Create(Type("OFF_YUY2"), yuv), DD_OK);
  // A YUY2 surface cannot give a device context.
  EXPECT_EQ(yuv->GetDC(&dc), DDERR_CANTCREATEDC);
}

struct ColourValue {
  const char* profile;
  uint32_t value;  // the first word of the screen, masked to the bit count (at least 8 bits)
};

// On the 16-bit displays RGB(0, 128, 128) becomes green 128 >> 2 = 32 at bit 5 and blue 128 >> 3 =
// 16, giving 0x0410, while GENERIC keeps the bytes as 0x008080. On PAL8 the value is a palette
// index. On PAL4, index 6 is in the high nibble because the even pixel comes first.
const ColourValue kColourValues[] = {
    {"TAVO.INI", 0x0410}, {"GENERIC.INI", 0x008080}, {"PAL8.INI", 6},
    {"PAL4.INI", 0x60},   {"NOOVERLAY.INI", 0x0410}, {"SMALLVRAM.INI", 0x0410},
};

// What the program does to learn the raw value of a colour: set it through the device context,
// then read the first word of the locked surface.
TEST_F(AdapterTest, ADeviceContextColourReadsBackAsTheRawPixel) {
  const uint32_t colour = 0x00808000;  // RGB(0, 128, 128)
  for (const ColourValue& row : kColourValues) {
    ASSERT_NE(Open(row.profile), nullptr);
    Ref<IDirectDrawSurface> primary;
    ASSERT_EQ(Create(Type("PRI"), primary), DD_OK);
    HDC dc = nullptr;
    ASSERT_EQ(primary->GetDC(&dc), DD_OK);
    uint32_t set = dc->SetPixel(0, 0, colour);
    EXPECT_NE(set, CLR_INVALID) << row.profile;
    // GetPixel must read back exactly the value SetPixel returned.
    EXPECT_EQ(dc->GetPixel(0, 0), set) << row.profile;
    ASSERT_EQ(primary->ReleaseDC(dc), DD_OK);
    DDSURFACEDESC desc;
    desc.dwSize = sizeof(desc);
    ASSERT_EQ(primary->Lock(nullptr, &desc, 0, nullptr), DD_OK);
    uint32_t word;
    std::memcpy(&word, desc.lpSurface, 4);
    // The first four bytes are masked to the pixel's bit count, but to no fewer than 8 bits, so
    // the 4-bit screen keeps its whole first byte with two pixels in it.
    DWORD bits = std::max<DWORD>(desc.ddpfPixelFormat.dwRGBBitCount, 8);
    if (bits < 32) word &= (1u << bits) - 1;
    EXPECT_EQ(word, row.value) << row.profile;
    EXPECT_EQ(primary->Unlock(nullptr), DD_OK);
    primary.reset();
    directDraw_.reset();
  }
}

// --- Blits and colour fills --------------------------------------------------------------------

struct Stretch {
  const char* profile;
  uint32_t green;  // the display's raw green
};

TEST_F(AdapterTest, BltStretchesAndConvertsAYuy2PictureOntoTheScreen) {
  // Each row first fills the whole primary with the display's raw green, so pixels the blit did
  // not write can be told apart from those it did.
  for (const Stretch& row : {Stretch{"TAVO.INI", 0x07E0}, Stretch{"GENERIC.INI", 0x00FF00}}) {
    ASSERT_NE(Open(row.profile), nullptr);
    Ref<IDirectDrawSurface> primary, picture;
    ASSERT_EQ(Create(Type("PRI"), primary), DD_OK);
    ASSERT_EQ(Create(Type("OFF_YUY2"), picture), DD_OK);
    DDBLTFX fx;
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = row.green;
    ASSERT_EQ(primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
    PaintYuy2(picture.get(), 235, 16, 176);  // white left half, black right half
    // 704 x 576 is exactly twice 352 x 288, so the edge at source column 176 lands at screen
    // column 10 + 352 = 362: column 350 is white and 380 black.
    RECT dest{10, 20, 714, 596};             // twice the size
    ASSERT_EQ(primary->Blt(&dest, picture.get(), nullptr, DDBLT_WAIT, nullptr), DD_OK)
        << row.profile;

    // Scan-out gives colours with red in the high byte whatever the display format. Only 800 x 600
    // is read, which is part of TAVO's 1024 x 768.
    std::vector<uint32_t> screen = adapter::ScanOut(RECT{0, 0, 800, 600});
    ASSERT_EQ(screen.size(), 800u * 600u);
    auto at = [&](int x, int y) { return screen[static_cast<size_t>(y) * 800 + x]; };
    EXPECT_TRUE(White(at(10, 20))) << row.profile;
    EXPECT_TRUE(White(at(10 + 340, 20 + 500))) << row.profile;
    EXPECT_TRUE(Black(at(10 + 370, 20 + 100))) << row.profile;
    EXPECT_TRUE(Black(at(713, 595))) << row.profile;
    DDSURFACEDESC desc;
    desc.dwSize = sizeof(desc);
    ASSERT_EQ(primary->Lock(nullptr, &desc, 0, nullptr), DD_OK);
    // Points one pixel outside each edge of the destination must still hold the fill; the mask
    // drops the top byte of 32-bit pixels.
    const std::pair<int, int> outside[] = {{9, 20}, {714, 300}, {300, 19}, {300, 596}};
    for (auto [x, y] : outside) {
      EXPECT_EQ(RawPixel(desc, x, y) & 0xFFFFFF, row.green) << row.profile << " " << x << "," << y;
    }
    EXPECT_EQ(primary->Unlock(nullptr), DD_OK);
    primary.reset();
    picture.reset();
    directDraw_.reset();
  }
}

struct BltRefusal {
  const char* what;
  const char* profile;
  const char* source;  // nullptr: no source
  RECT sourceRect;
  RECT destRect;
  bool clipper;
  DWORD flags;
  HRESULT result;
};

// PAL4 has no stretching blits and PAL8 no FourCC blits (see kCaps), so a size change on PAL4 and
// a YUY2 source on PAL8 are refused. A source wider than 352, a destination past TAVO's 1024 x 768
// without a clipper, an empty destination, a missing source and a source colour key are refused
// too. With a clipper, the off-screen destination is accepted.
const BltRefusal kBltCases[] = {
    {"same size", "PAL4.INI", "OFF_PAL4", {0, 0, 352, 288}, {0, 0, 352, 288}, false, 0, DD_OK},
    {"stretch without stretching",
     "PAL4.INI",
     "OFF_PAL4",
     {0, 0, 352, 288},
     {0, 0, 528, 432},
     false,
     0,
     DDERR_NOSTRETCHHW},
    {"conversion without converting",
     "PAL8.INI",
     "OVL_YUY2",
     {0, 0, 352, 288},
     {0, 0, 352, 288},
     false,
     0,
     DDERR_NOCOLORCONVHW},
    {"source outside",
     "TAVO.INI",
     "OFF_5R6G5B",
     {0, 0, 353, 288},
     {0, 0, 353, 288},
     false,
     0,
     DDERR_INVALIDRECT},
    {"destination off screen",
     "TAVO.INI",
     "OFF_5R6G5B",
     {0, 0, 352, 288},
     {900, 700, 1252, 988},
     false,
     0,
     DDERR_INVALIDRECT},
    {"destination off screen, clipped",
     "TAVO.INI",
     "OFF_5R6G5B",
     {0, 0, 352, 288},
     {900, 700, 1252, 988},
     true,
     0,
     DD_OK},
    {"empty destination",
     "TAVO.INI",
     "OFF_5R6G5B",
     {0, 0, 352, 288},
     {10, 10, 10, 20},
     false,
     0,
     DDERR_INVALIDRECT},
    {"no source",
     "TAVO.INI",
     nullptr,
     {0, 0, 352, 288},
     {0, 0, 352, 288},
     false,
     0,
     DDERR_INVALIDPARAMS},
    {"source colour key",
     "TAVO.INI",
     "OFF_5R6G5B",
     {0, 0, 352, 288},
     {0, 0, 352, 288},
     false,
     DDBLT_KEYSRC,
     DDERR_NOCOLORKEYHW},
};

TEST_F(AdapterTest, BltRefusesWhatTheBlitterCannotDo) {
  for (const BltRefusal& row : kBltCases) {
    ASSERT_NE(Open(row.profile), nullptr);
    Ref<IDirectDrawSurface> primary, source;
    Ref<IDirectDrawClipper> clipper;
    ASSERT_EQ(Create(Type("PRI"), primary), DD_OK);
    if (row.source) {
      ASSERT_EQ(Create(Type(row.source), source), DD_OK) << row.what;
    }
    if (row.clipper) {
      ASSERT_EQ(directDraw_->CreateClipper(0, clipper.out(), nullptr), DD_OK);
      ASSERT_EQ(primary->SetClipper(clipper.get()), DD_OK);
    }
    RECT src = row.sourceRect, dest = row.destRect;
    EXPECT_EQ(primary->Blt(&dest, source.get(), &src, row.flags, nullptr), row.result) << row.what;
    primary.reset();
    source.reset();
    clipper.reset();
    directDraw_.reset();
  }
}

TEST_F(AdapterTest, BltWaitsForNoLockedSurface) {
  ASSERT_NE(Open("TAVO.INI"), nullptr);
  Ref<IDirectDrawSurface> primary, source;
  ASSERT_EQ(Create(Type("PRI"), primary), DD_OK);
  ASSERT_EQ(Create(Type("OFF_5R6G5B"), source), DD_OK);
  DDSURFACEDESC desc;
  desc.dwSize = sizeof(desc);
  ASSERT_EQ(source->Lock(nullptr, &desc, 0, nullptr), DD_OK);
  RECT dest{0, 0, 352, 288};
  // Without DDBLT_WAIT, a blit from a locked source returns SURFACEBUSY at once; after the unlock
  // the same call succeeds.
  EXPECT_EQ(primary->Blt(&dest, source.get(), nullptr, 0, nullptr), DDERR_SURFACEBUSY);
  EXPECT_EQ(source->Unlock(nullptr), DD_OK);
  EXPECT_EQ(primary->Blt(&dest, source.get(), nullptr, 0, nullptr), DD_OK);
}

struct FillCase {
  const char* profile;
  const char* type;
  uint32_t value;
};

// The fill value is written as the raw pixel, not as a colour: 0xF81F sets red and blue in 5R6G5B,
// 0x7C1F does the same in 1X5R5G5B with the top bit clear, the 32-bit row keeps a zero top byte,
// and the palettised rows write an index.
const FillCase kFills[] = {
    {"TAVO.INI", "OFF_5R6G5B", 0xF81F},
    {"TAVO.INI", "OFF_1X5R5G5B", 0x7C1F},
    {"GENERIC.INI", "OFF_8R8G8B", 0x123456},
    {"GENERIC.INI", "PRI", 0x00ABCDEF},
    {"PAL8.INI", "OFF_PAL8", 0x2A},
    {"PAL4.INI", "OFF_PAL4", 0x9},
    {"PAL4.INI", "PRI", 0xC},
};

TEST_F(AdapterTest, ColourFillWritesTheRawValueIntoTheRectangle) {
  for (const FillCase& row : kFills) {
    ASSERT_NE(Open(row.profile), nullptr);
    Ref<IDirectDrawSurface> surface;
    ASSERT_EQ(Create(Type(row.type), surface), DD_OK);
    DDBLTFX fx;
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = row.value;
    // Right and bottom are exclusive: columns 9 to 24 and rows 4 to 11 are filled, column 25 and
    // row 12 are not.
    RECT rect{9, 4, 25, 12};
    ASSERT_EQ(surface->Blt(&rect, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK) << row.type;
    DDSURFACEDESC desc;
    desc.dwSize = sizeof(desc);
    ASSERT_EQ(surface->Lock(nullptr, &desc, 0, nullptr), DD_OK);
    const std::pair<int, int> inside[] = {{9, 4}, {24, 11}, {16, 8}};
    const std::pair<int, int> outside[] = {{8, 4}, {25, 11}, {16, 3}, {16, 12}};
    for (auto [x, y] : inside) {
      EXPECT_EQ(RawPixel(desc, x, y), row.value) << row.profile << " " << row.type;
    }
    for (auto [x, y] : outside) {
      // Pixels outside the rectangle must read 0, so the check relies on a new surface starting at
      // zero.
      EXPECT_EQ(RawPixel(desc, x, y), 0u) << row.profile << " " << row.type << " " << x << "," << y;
    }
    EXPECT_EQ(surface->Unlock(nullptr), DD_OK);
    surface.reset();
    directDraw_.reset();
  }
}

// --- Overlays -----------------------------------------------------------------------------------

TEST_F(AdapterTest, ScanOutShowsTheOverlayWhereThePrimaryHoldsTheColourKey) {
  ASSERT_NE(Open("TAVO.INI"), nullptr);
  Ref<IDirectDrawSurface> primary, overlay;
  ASSERT_EQ(Create(Type("PRI"), primary), DD_OK);
  ASSERT_EQ(Create(Type("OVL_YUY2"), overlay), DD_OK);
  DDBLTFX fx;
  fx.dwSize = sizeof(fx);
  // 0x8410 differs from the key value 0x0410 only in the top red bit, so the key has to match the
  // exact value.
  fx.dwFillColor = 0x8410;  // grey
  ASSERT_EQ(primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  RECT keyArea{300, 100, 450, 250};
  fx.dwFillColor = 0x0410;  // RGB(0, 128, 128)
  ASSERT_EQ(primary->Blt(&keyArea, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  // Low and high are the same raw 16-bit value the key area was filled with.
  DDCOLORKEY key{0x0410, 0x0410};
  ASSERT_EQ(primary->SetColorKey(DDCKEY_DESTOVERLAY, &key), DD_OK);
  DDSURFACEDESC keyed = DescOf(primary.get());
  EXPECT_EQ(keyed.dwFlags & DDSD_CKDESTOVERLAY, DDSD_CKDESTOVERLAY);
  EXPECT_EQ(keyed.ddckCKDestOverlay.dwColorSpaceHighValue, 0x0410u);
  // A split of 0 gives the whole overlay luma 235, which scans out white.
  PaintYuy2(overlay.get(), 235, 235, 0);

  const RECT view{0, 0, 500, 400};
  const std::vector<uint32_t> before = adapter::ScanOut(view);
  ASSERT_EQ(before.size(), 500u * 400u);
  // The 352 x 288 destination overlaps the key area only from (300, 100) up to (402, 250), and
  // with the key only that overlap shows the overlay.
  RECT dest{50, 50, 402, 338};
  ASSERT_EQ(
      overlay->UpdateOverlay(nullptr, primary.get(), &dest, DDOVER_SHOW | DDOVER_KEYDEST, nullptr),
      DD_OK);
  EXPECT_EQ(DescOf(overlay.get()).ddsCaps.dwCaps & DDSCAPS_VISIBLE, DDSCAPS_VISIBLE);
  std::vector<uint32_t> shown = adapter::ScanOut(view);
  ASSERT_EQ(shown.size(), before.size());
  auto index = [](int x, int y) { return static_cast<size_t>(y) * 500 + x; };
  struct Probe {
    int x, y;
    bool overlay;
  };
  // (401, 249) and (300, 100) are corners inside the overlap. (420, 150) is keyed but lies outside
  // the destination, while (60, 60) and (350, 300) are in the destination but not keyed.
  const Probe probes[] = {{350, 150, true},  {401, 249, true},  {300, 100, true}, {60, 60, false},
                          {420, 150, false}, {350, 300, false}, {10, 10, false}};
  for (Probe p : probes) {
    if (p.overlay) {
      EXPECT_TRUE(White(shown[index(p.x, p.y)])) << p.x << "," << p.y;
    } else {
      EXPECT_EQ(shown[index(p.x, p.y)], before[index(p.x, p.y)]) << p.x << "," << p.y;
    }
  }
  // Without the key the whole destination shows the overlay.
  ASSERT_EQ(overlay->UpdateOverlay(nullptr, primary.get(), &dest, DDOVER_SHOW, nullptr), DD_OK);
  shown = adapter::ScanOut(view);
  EXPECT_TRUE(White(shown[index(60, 60)]));
  EXPECT_EQ(shown[index(420, 150)], before[index(420, 150)]);

  // Writing into the shown overlay changes what the screen shows; into a hidden one it does not.
  const auto changesOfAWrite = [&] {
    // A paint is one lock and unlock, and on the shown overlay it must count as exactly one screen
    // change.
    const uint64_t count = platform::ScreenChangeCount();
    PaintYuy2(overlay.get(), 16, 128, 128);
    return platform::ScreenChangeCount() - count;
  };
  EXPECT_EQ(changesOfAWrite(), 1u);
  ASSERT_EQ(overlay->UpdateOverlay(nullptr, primary.get(), &dest, DDOVER_HIDE, nullptr), DD_OK);
  EXPECT_EQ(DescOf(overlay.get()).ddsCaps.dwCaps & DDSCAPS_VISIBLE, 0u);
  EXPECT_EQ(changesOfAWrite(), 0u);
  // Hiding the overlay restores the screen exactly as it was before it was shown.
  EXPECT_EQ(adapter::ScanOut(view), before);
}

struct OverlayCase {
  const char* what;
  const char* profile;
  std::optional<RECT> source;
  RECT dest;
  DWORD flags;
  bool keySet;
  HRESULT result;
};

// TAVO's limits in kCaps are stretch 1000 to 2500 (thousandths) and source boundary, source size
// and destination size 2. So 880 / 352 = 2.5 is the largest stretch allowed, while 1000 / 352 ≈
// 2.84 and 300 / 352 ≈ 0.85 fall outside. An odd source left, source width or destination width
// breaks alignment. GENERIC's destination boundary is 8, so a left edge of 4 fails, but its zero
// limits allow any stretch. A destination reaching 1152 passes the 1024-pixel screen.
const OverlayCase kOverlayCases[] = {
    {"native size", "TAVO.INI", std::nullopt, {0, 0, 352, 288}, DDOVER_SHOW, false, DD_OK},
    {"largest stretch", "TAVO.INI", std::nullopt, {0, 0, 880, 720}, DDOVER_SHOW, false, DD_OK},
    {"above the maximum stretch",
     "TAVO.INI",
     std::nullopt,
     {0, 0, 1000, 720},
     DDOVER_SHOW,
     false,
     DDERR_OUTOFCAPS},
    {"below the minimum stretch",
     "TAVO.INI",
     std::nullopt,
     {0, 0, 300, 250},
     DDOVER_SHOW,
     false,
     DDERR_OUTOFCAPS},
    {"source boundary",
     "TAVO.INI",
     RECT{1, 0, 351, 288},
     {0, 0, 350, 288},
     DDOVER_SHOW,
     false,
     DDERR_XALIGN},
    {"source size",
     "TAVO.INI",
     RECT{0, 0, 351, 288},
     {0, 0, 352, 288},
     DDOVER_SHOW,
     false,
     DDERR_XALIGN},
    {"destination size",
     "TAVO.INI",
     std::nullopt,
     {0, 0, 353, 288},
     DDOVER_SHOW,
     false,
     DDERR_XALIGN},
    {"destination boundary",
     "GENERIC.INI",
     std::nullopt,
     {4, 0, 356, 288},
     DDOVER_SHOW,
     false,
     DDERR_XALIGN},
    {"any stretch without limits",
     "GENERIC.INI",
     std::nullopt,
     {0, 0, 800, 600},
     DDOVER_SHOW,
     false,
     DD_OK},
    {"off the screen",
     "TAVO.INI",
     std::nullopt,
     {800, 600, 1152, 888},
     DDOVER_SHOW,
     false,
     DDERR_INVALIDRECT},
    {"key not set",
     "TAVO.INI",
     std::nullopt,
     {0, 0, 352, 288},
     DDOVER_SHOW | DDOVER_KEYDEST,
     false,
     DDERR_NOCOLORKEY},
    {"key set",
     "TAVO.INI",
     std::nullopt,
     {0, 0, 352, 288},
     DDOVER_SHOW | DDOVER_KEYDEST,
     true,
     DD_OK},
    {"show and hide",
     "TAVO.INI",
     std::nullopt,
     {0, 0, 352, 288},
     DDOVER_SHOW | DDOVER_HIDE,
     false,
     DDERR_INVALIDPARAMS},
};

TEST_F(AdapterTest, UpdateOverlayChecksRectanglesAlignmentStretchAndKey) {
  for (const OverlayCase& row : kOverlayCases) {
    ASSERT_NE(Open(row.profile), nullptr);
    Ref<IDirectDrawSurface> primary, overlay;
    ASSERT_EQ(Create(Type("PRI"), primary), DD_OK);
    ASSERT_EQ(Create(Type("OVL_YUY2"), overlay), DD_OK);
    if (row.keySet) {
      DDCOLORKEY key{0x0410, 0x0410};
      ASSERT_EQ(primary->SetColorKey(DDCKEY_DESTOVERLAY, &key), DD_OK);
    }
    // A row without a source rectangle uses the whole 352 x 288 overlay.
    RECT source = row.source.value_or(RECT{0, 0, 352, 288}), dest = row.dest;
    EXPECT_EQ(overlay->UpdateOverlay(&source, primary.get(), &dest, row.flags, nullptr), row.result)
        << row.what;
    // A refused update must leave no overlay visible, and an accepted show makes exactly one
    // visible.
    EXPECT_EQ(Caps().dwCurrVisibleOverlays, row.result == DD_OK ? 1u : 0u) << row.what;
    primary.reset();
    overlay.reset();
    directDraw_.reset();
  }
}

struct KeyCase {
  const char* profile;
  const char* type;
  DWORD flags;
  HRESULT result;
};

// A destination overlay key is taken only by the primary and only on a profile with overlays.
// DDCKEY_COLORSPACE may come with it, a source blit key is missing hardware, and two key kinds at
// once are invalid.
const KeyCase kKeys[] = {
    {"TAVO.INI", "PRI", DDCKEY_DESTOVERLAY, DD_OK},
    {"TAVO.INI", "PRI", DDCKEY_DESTOVERLAY | DDCKEY_COLORSPACE, DD_OK},
    {"TAVO.INI", "PRI", DDCKEY_SRCBLT, DDERR_NOCOLORKEYHW},
    {"TAVO.INI", "PRI", DDCKEY_DESTOVERLAY | DDCKEY_SRCBLT, DDERR_INVALIDPARAMS},
    {"TAVO.INI", "OFF_5R6G5B", DDCKEY_DESTOVERLAY, DDERR_INVALIDPARAMS},
    {"NOOVERLAY.INI", "PRI", DDCKEY_DESTOVERLAY, DDERR_NOCOLORKEYHW},
};

TEST_F(AdapterTest, OnlyThePrimaryTakesADestinationOverlayKey) {
  for (const KeyCase& row : kKeys) {
    ASSERT_NE(Open(row.profile), nullptr);
    Ref<IDirectDrawSurface> surface;
    ASSERT_EQ(Create(Type(row.type), surface), DD_OK);
    DDCOLORKEY key{0x10, 0x20};
    EXPECT_EQ(surface->SetColorKey(row.flags, &key), row.result)
        << row.profile << " " << row.type << " " << row.flags;
    surface.reset();
    directDraw_.reset();
  }
}

TEST_F(AdapterTest, OverlaysShowOnlyOnTheScreenAndNoMoreThanTheHardwareHas) {
  ASSERT_NE(Open("TAVO.INI"), nullptr);
  Ref<IDirectDrawSurface> primary, first, second, plain;
  ASSERT_EQ(Create(Type("PRI"), primary), DD_OK);
  ASSERT_EQ(Create(Type("OVL_YUY2"), first), DD_OK);
  ASSERT_EQ(Create(Type("OVL_UYVY"), second), DD_OK);
  ASSERT_EQ(Create(Type("OFF_5R6G5B"), plain), DD_OK);
  RECT dest{0, 0, 352, 288};
  // Only an overlay surface can be shown, and only onto a primary. TAVO shows at most one overlay
  // (dwMaxVisibleOverlays is 1), so the second is refused until the first is gone.
  EXPECT_EQ(plain->UpdateOverlay(nullptr, primary.get(), &dest, DDOVER_SHOW, nullptr),
            DDERR_NOTAOVERLAYSURFACE);
  EXPECT_EQ(first->UpdateOverlay(nullptr, plain.get(), &dest, DDOVER_SHOW, nullptr),
            DDERR_INVALIDPARAMS);
  EXPECT_EQ(first->UpdateOverlay(nullptr, primary.get(), &dest, DDOVER_SHOW, nullptr), DD_OK);
  EXPECT_EQ(second->UpdateOverlay(nullptr, primary.get(), &dest, DDOVER_SHOW, nullptr),
            DDERR_OUTOFCAPS);
  // Releasing a shown overlay takes it off the screen.
  first.reset();
  EXPECT_EQ(Caps().dwCurrVisibleOverlays, 0u);
  EXPECT_EQ(second->UpdateOverlay(nullptr, primary.get(), &dest, DDOVER_SHOW, nullptr), DD_OK);
}

// --- Palettes and clippers ---------------------------------------------------------------------

TEST_F(AdapterTest, ThePrimarysPaletteIsTheScreens) {
  ASSERT_NE(Open("PAL8.INI"), nullptr);
  std::vector<uint32_t> entries(256);
  // The greys give each index its own grey, and entry 200 is the only one equal to RGB(10, 200,
  // 30), so the device context must choose index 200 for that colour.
  for (uint32_t i = 0; i < 256; ++i) entries[i] = i | (i << 8) | (i << 16);  // greys
  entries[200] = 0x001EC80A;                                                 // RGB(10, 200, 30)
  Ref<IDirectDrawPalette> palette, four, got;
  ASSERT_EQ(
      directDraw_->CreatePalette(adapter::DDPCAPS_8BIT, entries.data(), palette.out(), nullptr),
      DD_OK);
  ASSERT_EQ(directDraw_->CreatePalette(adapter::DDPCAPS_4BIT, entries.data(), four.out(), nullptr),
            DD_OK);
  Ref<IDirectDrawSurface> primary, other;
  ASSERT_EQ(Create(Type("PRI"), primary), DD_OK);
  ASSERT_EQ(Create(Type("PRI"), other), DD_OK);
  EXPECT_EQ(primary->GetPalette(got.out()), DDERR_NOPALETTEATTACHED);
  // A 4-bit palette does not fit the 8-bit primary.
  EXPECT_EQ(primary->SetPalette(four.get()), DDERR_INVALIDPIXELFORMAT);
  ASSERT_EQ(primary->SetPalette(palette.get()), DD_OK);
  // The palette set on one primary comes back from the other, because it is the screen's palette.
  ASSERT_EQ(other->GetPalette(got.out()), DD_OK);
  EXPECT_EQ(got.get(), palette.get());
  EXPECT_EQ(adapter::ScreenPalette()[200], 0x001EC80Au);

  HDC dc = nullptr;
  ASSERT_EQ(primary->GetDC(&dc), DD_OK);
  dc->SetPixel(5, 0, 0x001EC80A);
  ASSERT_EQ(primary->ReleaseDC(dc), DD_OK);
  DDSURFACEDESC desc;
  desc.dwSize = sizeof(desc);
  ASSERT_EQ(primary->Lock(nullptr, &desc, 0, nullptr), DD_OK);
  EXPECT_EQ(RawPixel(desc, 5, 0), 200u);
  EXPECT_EQ(primary->Unlock(nullptr), DD_OK);
  // Palette entries have red in the low byte, while scan-out has red in the high byte, so
  // 0x001EC80A reads back as 0x000AC81E.
  EXPECT_EQ(adapter::ScanOut(RECT{5, 0, 6, 1}), std::vector<uint32_t>{0x000AC81E});

  uint32_t red = 0x000000FF;
  // Changing entry 200 recolours the pixel on screen without touching the surface: 0x000000FF in
  // entry order is 0x00FF0000 at scan-out.
  ASSERT_EQ(palette->SetEntries(0, 200, 1, &red), DD_OK);
  EXPECT_EQ(adapter::ScanOut(RECT{5, 0, 6, 1}), std::vector<uint32_t>{0x00FF0000});

  // An RGB display has no palettes on its surfaces.
  primary.reset();
  other.reset();
  got.reset();
  palette.reset();
  four.reset();
  directDraw_.reset();
  ASSERT_NE(Open("TAVO.INI"), nullptr);
  ASSERT_EQ(
      directDraw_->CreatePalette(adapter::DDPCAPS_8BIT, entries.data(), palette.out(), nullptr),
      DD_OK);
  ASSERT_EQ(Create(Type("PRI"), primary), DD_OK);
  // The palette is still created on the RGB display; only attaching it to a surface is refused.
  EXPECT_EQ(primary->SetPalette(palette.get()), DDERR_NOTPALETTIZED);
}

TEST_F(AdapterTest, ClippersKeepTheirWindowAndAreCountedBySurfaces) {
  ASSERT_NE(Open("TAVO.INI"), nullptr);
  Ref<IDirectDrawSurface> primary;
  Ref<IDirectDrawClipper> clipper, got;
  ASSERT_EQ(Create(Type("PRI"), primary), DD_OK);
  EXPECT_EQ(primary->GetClipper(got.out()), DDERR_NOCLIPPERATTACHED);
  EXPECT_EQ(got.get(), nullptr);
  ASSERT_EQ(directDraw_->CreateClipper(0, clipper.out(), nullptr), DD_OK);
  ASSERT_EQ(primary->SetClipper(clipper.get()), DD_OK);
  ASSERT_EQ(primary->GetClipper(got.out()), DD_OK);
  EXPECT_EQ(got.get(), clipper.get());
  // got and clipper are one object, so a window set through one is read through the other.
  ASSERT_EQ(got->SetHWnd(0, kWindow), DD_OK);
  HWND window = 0;
  ASSERT_EQ(clipper->GetHWnd(&window), DD_OK);
  EXPECT_EQ(window, kWindow);
  // Ours, the surface's and the one GetClipper added.
  EXPECT_EQ(clipper->AddRef(), 4u);
  EXPECT_EQ(clipper->Release(), 3u);
  got.reset();
  primary.reset();
  // With the references of GetClipper and the surface gone, only ours remains.
  EXPECT_EQ(clipper->AddRef(), 2u);
  EXPECT_EQ(clipper->Release(), 1u);
}

// --- The capability record ---------------------------------------------------------------------

struct CapsCase {
  const char* profile;
  DWORD caps;
  DWORD vidMemTotal;
  DWORD maxVisibleOverlays;
  DWORD fourCCs;
  DWORD align[5];  // boundary source, size source, boundary dest, size dest, stride
  DWORD minStretch, maxStretch;
};

constexpr DWORD kAllBlits = DDCAPS_BLT | DDCAPS_BLTSTRETCH | DDCAPS_BLTFOURCC | DDCAPS_BLTCOLORFILL;
constexpr DWORD kOverlayCaps =
    DDCAPS_OVERLAY | DDCAPS_OVERLAYFOURCC | DDCAPS_OVERLAYSTRETCH | DDCAPS_COLORKEY;

// vidMemTotal is the board memory minus the visible screen at its pitch, e.g. 4194304 - 1024 * 768
// * 2 on TAVO and 2097152 - 832 * 600 on PAL8, whose primary pitch is 832. Stretch limits are in
// thousandths, so TAVO allows 1.0 to 2.5 times.
const CapsCase kCaps[] = {
    {"TAVO.INI",
     DDCAPS_ALIGNBOUNDARYDEST | DDCAPS_ALIGNSIZEDEST | DDCAPS_ALIGNBOUNDARYSRC |
         DDCAPS_ALIGNSIZESRC | DDCAPS_ALIGNSTRIDE | kAllBlits | kOverlayCaps,
     4194304 - 1024 * 768 * 2,
     1,
     2,
     {2, 2, 1, 2, 8},
     1000,
     2500},
    {"GENERIC.INI",
     DDCAPS_ALIGNBOUNDARYDEST | DDCAPS_ALIGNSIZEDEST | DDCAPS_ALIGNSTRIDE | kAllBlits |
         kOverlayCaps,
     4194304 - 800 * 600 * 4,
     1,
     2,
     {0, 0, 8, 8, 64},
     0,
     0},
    {"PAL8.INI",
     DDCAPS_ALIGNSTRIDE | DDCAPS_BLT | DDCAPS_BLTSTRETCH | DDCAPS_BLTCOLORFILL | kOverlayCaps |
         DDCAPS_PALETTE,
     2097152 - 832 * 600,
     1,
     1,
     {0, 0, 0, 0, 64},
     0,
     4000},
    {"PAL4.INI",
     DDCAPS_ALIGNSTRIDE | DDCAPS_BLT | DDCAPS_BLTCOLORFILL | DDCAPS_PALETTE,
     262144 - 320 * 480,
     0,
     0,
     {0, 0, 0, 0, 4},
     0,
     0},
    {"NOOVERLAY.INI",
     DDCAPS_ALIGNSTRIDE | kAllBlits,
     2097152 - 1024 * 768 * 2,
     0,
     2,
     {0, 0, 0, 0, 32},
     0,
     0},
    {"SMALLVRAM.INI",
     DDCAPS_ALIGNSTRIDE | kAllBlits | kOverlayCaps,
     1310720 - 800 * 600 * 2,
     1,
     2,
     {0, 0, 0, 0, 8},
     1000,
     3000},
};

TEST_F(AdapterTest, GetCapsDescribesTheProfilesHardware) {
  for (const CapsCase& row : kCaps) {
    ASSERT_NE(Open(row.profile), nullptr);
    DDCAPS driver, emulation;
    driver.dwSize = emulation.dwSize = sizeof(DDCAPS);
    ASSERT_EQ(directDraw_->GetCaps(&driver, &emulation), DD_OK);
    EXPECT_EQ(driver.dwCaps, row.caps) << row.profile;
    EXPECT_EQ(driver.dwVidMemTotal, row.vidMemTotal) << row.profile;
    // Nothing is allocated yet, so free memory equals the total.
    EXPECT_EQ(driver.dwVidMemFree, row.vidMemTotal) << row.profile;
    EXPECT_EQ(driver.dwMaxVisibleOverlays, row.maxVisibleOverlays) << row.profile;
    EXPECT_EQ(driver.dwNumFourCCCodes, row.fourCCs) << row.profile;
    const DWORD align[5] = {driver.dwAlignBoundarySrc, driver.dwAlignSizeSrc,
                            driver.dwAlignBoundaryDest, driver.dwAlignSizeDest,
                            driver.dwAlignStrideAlign};
    EXPECT_EQ(std::memcmp(align, row.align, sizeof(align)), 0) << row.profile;
    EXPECT_EQ(driver.dwMinOverlayStretch, row.minStretch) << row.profile;
    EXPECT_EQ(driver.dwMaxOverlayStretch, row.maxStretch) << row.profile;
    // The emulation record claims neither overlays nor FourCC blits, and it has no video memory.
    EXPECT_EQ(emulation.dwCaps & (DDCAPS_OVERLAY | DDCAPS_BLTFOURCC), 0u) << row.profile;
    EXPECT_EQ(emulation.dwVidMemTotal, 0u) << row.profile;
    directDraw_.reset();
  }
  ASSERT_NE(Open("TAVO.INI"), nullptr);
  DDCAPS small;
  small.dwSize = 100;
  // A record with a dwSize below sizeof(DDCAPS) is refused, and so is a call with no record at
  // all.
  EXPECT_EQ(directDraw_->GetCaps(&small, nullptr), DDERR_INVALIDPARAMS);
  EXPECT_EQ(directDraw_->GetCaps(nullptr, nullptr), DDERR_INVALIDPARAMS);
}

// --- Profiles: broken ones, the selection, the display size -------------------------------------

struct Edit {
  const char* from;  // a line of TAVO.INI
  const char* to;
};

struct Broken {
  std::vector<Edit> edits;
  const char* named;  // what the error must name
};

// Each row breaks lines of the shipped TAVO.INI. The breaks include a missing or non-numeric
// value, an unknown format, a smaller video memory, a bad stride or FourCC, and a stretch outside
// range. Others are a non-boolean or misspelt key, unknown or repeated filters, filters without
// the board driver, an unknown timing mode, modelled timing without its bandwidth, and an unknown
// section. "Y,x,y" shows that filter names are compared without case.
const Broken kBroken[] = {
    {{{"Width=1024\n", ""}}, "[Display] Width"},
    {{{"Width=1024\n", "Width=abc\n"}}, "[Display] Width"},
    {{{"Format=5R6G5B\n", "Format=5R6G4B\n"}}, "[Display] Format"},
    {{{"VideoMemory=4M\n", "VideoMemory=1M\n"}}, "[Memory] VideoMemory"},
    {{{"Stride=8\n", "Stride=12\n"}}, "[Alignment] Stride"},
    {{{"FourCC=YUY2 UYVY\n", "FourCC=YUY2 ABCD\n"}}, "[Offscreen] FourCC"},
    {{{"MinStretch=1000\n", "MinStretch=1500\n"}}, "[Overlay] MinStretch"},
    {{{"MaxStretch=2500\n", "MaxStretch=500\n"}}, "[Overlay] MaxStretch"},
    {{{"ColorFill=yes\n", "ColorFill=perhaps\n"}}, "[Blitter] ColorFill"},
    {{{"ColorFill=yes\n", "ColourFill=yes\n"}}, "[Blitter] ColourFill"},
    {{{"Filters=X Y\n", "Filters=X Z\n"}},
     "[Driver] Filters: unknown filter \"Z\" (the filters are X and Y)"},
    {{{"Filters=X Y\n", "Filters=Horizontal\n"}},
     "[Driver] Filters: unknown filter \"Horizontal\""},
    {{{"Filters=X Y\n", "Filters=Y,x,y\n"}}, "[Driver] Filters: \"y\" is listed twice"},
    {{{"BoardDriver=yes\n", "BoardDriver=no\n"}}, "[Driver] Filters: filters need"},
    {{{"Mode=real\n", "Mode=fast\n"}}, "[Timing] Mode"},
    {{{"Mode=real\n", "Mode=modelled\n"}, {"Bandwidth=80\n", ""}}, "[Timing] Bandwidth"},
    {{{"[Timing]\n", "[Speed]\n"}}, "[Speed]"},
};

TEST_F(AdapterTest, ABrokenProfileIsRefusedNamingProfileAndKey) {
  const std::string tavo = testsupport::ReadFile(root_.system() + "/TAVO.INI");
  for (const Broken& row : kBroken) {
    std::string text = tavo;
    for (const Edit& edit : row.edits) {
      size_t at = text.find(edit.from);
      // A row whose line is no longer in TAVO.INI fails here, instead of quietly testing an
      // unchanged profile.
      ASSERT_NE(at, std::string::npos) << edit.from;
      text.replace(at, std::strlen(edit.from), edit.to);
    }
    testsupport::WriteFile(root_.system() + "/BROKEN.INI", text);
    Select("BROKEN.INI");
    Ref<IDirectDraw> object;
    EXPECT_EQ(create_(nullptr, object.out(), nullptr), DDERR_GENERIC) << row.named;
    EXPECT_EQ(object.get(), nullptr);
    const std::string error = adapter::LastError();
    EXPECT_NE(error.find("BROKEN.INI"), std::string::npos) << error;
    EXPECT_NE(error.find(row.named), std::string::npos) << error;
    // A refused profile must leave the board driver's atom unregistered.
    EXPECT_FALSE(adapter::AtomExists(adapter::kBoardDriverAtom)) << row.named;
  }
  Select("TAVO.INI");
  ASSERT_NE(Open("TAVO.INI"), nullptr);
  // A successful open clears the error left by the last broken profile.
  EXPECT_EQ(adapter::LastError(), "");
}

TEST_F(AdapterTest, TheRefusalIsWrittenToStandardErrorOnce) {
  std::string text = testsupport::ReadFile(root_.system() + "/TAVO.INI");
  // 10 is the length of "Height=768", which becomes "Height=99999".
  text.replace(text.find("Height=768"), 10, "Height=99999");
  testsupport::WriteFile(root_.system() + "/ONCE.INI", text);
  Select("ONCE.INI");
  Ref<IDirectDraw> object;
  testing::internal::CaptureStderr();
  EXPECT_EQ(create_(nullptr, object.out(), nullptr), DDERR_GENERIC);
  std::string first = testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  // The same broken profile is reported once; the second attempt still fails but writes nothing.
  EXPECT_EQ(create_(nullptr, object.out(), nullptr), DDERR_GENERIC);
  std::string second = testing::internal::GetCapturedStderr();
  EXPECT_NE(first.find("ONCE.INI: [Display] Height"), std::string::npos) << first;
  EXPECT_EQ(second, "");
}

TEST_F(AdapterTest, AMissingProfileMeansNoDirectDrawHardware) {
  Select("NOSUCH.INI");
  Ref<IDirectDraw> object;
  EXPECT_EQ(create_(nullptr, object.out(), nullptr), DDERR_NODIRECTDRAWHW);
  EXPECT_NE(adapter::LastError().find("NOSUCH.INI"), std::string::npos) << adapter::LastError();
  // Without a profile there is no display mode either.
  EXPECT_FALSE(adapter::CurrentDisplayMode().has_value());
}

struct Override {
  const char* variable;
  int width;
  int bits;
};

TEST_F(AdapterTest, TheEnvironmentVariableOverridesSystemIni) {
  // The variable comes before the selection. "pal8" finds PAL8.INI without case or extension, a
  // full file name also works, and an empty value counts as unset, leaving the selected TAVO.INI
  // at 1024 pixels and 16 bits.
  for (const Override& row :
       {Override{"pal8", 800, 8}, Override{"GENERIC.INI", 800, 32}, Override{"", 1024, 16}}) {
    setenv(adapter::kProfileVariable, row.variable, 1);
    ASSERT_NE(Open("TAVO.INI"), nullptr) << row.variable;
    std::optional<adapter::DisplayMode> mode = adapter::CurrentDisplayMode();
    ASSERT_TRUE(mode.has_value());
    EXPECT_EQ(mode->width, row.width) << row.variable;
    EXPECT_EQ(mode->bitsPerPixel, row.bits) << row.variable;
    directDraw_.reset();
  }
}

TEST_F(AdapterTest, TheProfileChangesOnlyWhileNothingUsesTheAdapter) {
  ASSERT_NE(Open("TAVO.INI"), nullptr);
  Select("PAL8.INI");
  Ref<IDirectDraw> second;
  ASSERT_EQ(create_(nullptr, second.out(), nullptr), DD_OK);
  // The new object joins the adapter still open on TAVO, so the new selection is applied only once
  // both objects are released.
  EXPECT_EQ(adapter::CurrentDisplayMode()->bitsPerPixel, 16);
  second.reset();
  directDraw_.reset();
  ASSERT_EQ(create_(nullptr, second.out(), nullptr), DD_OK);
  EXPECT_EQ(adapter::CurrentDisplayMode()->bitsPerPixel, 8);
}

TEST_F(AdapterTest, ThePlatformCanSetTheDisplaySizeKeepingTheMemoryBesideTheScreen) {
  // The size is reset to 0, 0 right after Open, yet the primary below is still 1280 x 1024, so the
  // size is taken when the object is created.
  adapter::SetDisplaySize(1280, 1024);
  IDirectDraw* object = Open("TAVO.INI");
  adapter::SetDisplaySize(0, 0);
  ASSERT_NE(object, nullptr);
  Ref<IDirectDrawSurface> primary;
  ASSERT_EQ(Create(Type("PRI"), primary), DD_OK);
  DDSURFACEDESC desc = DescOf(primary.get());
  EXPECT_EQ(desc.dwWidth, 1280u);
  EXPECT_EQ(desc.dwHeight, 1024u);
  EXPECT_EQ(desc.lPitch, 2560);
  // The pitch becomes 1280 * 2 = 2560, but the reported video memory stays what the profile's own
  // 1024 x 768 screen leaves.
  EXPECT_EQ(Caps().dwVidMemTotal, 4194304u - 1024 * 768 * 2);
}

// --- The board maker's driver and the module ---------------------------------------------------

TEST_F(AdapterTest, OnlyTheBoardMakersDriverRegistersItsAtom) {
  // Only the first profile, TAVO.INI, runs the board maker's driver.
  const bool expected[6] = {true, false, false, false, false, false};
  for (int p = 0; p < 6; ++p) {
    ASSERT_NE(Open(kProfiles[p]), nullptr);
    // Both spellings find the atom, so the lookup ignores case.
    EXPECT_EQ(adapter::AtomExists("TAVO_DRIVER"), expected[p]) << kProfiles[p];
    EXPECT_EQ(adapter::AtomExists("tavo_driver"), expected[p]) << kProfiles[p];
    // The filter caps are X and Y with that driver and zero without it.
    EXPECT_EQ(adapter::FilterCaps(), expected[p] ? adapter::kFilterX | adapter::kFilterY : 0u)
        << kProfiles[p];
    EXPECT_FALSE(adapter::AtomExists("OTHER_DRIVER"));
    directDraw_.reset();
  }
}

TEST_F(AdapterTest, TheModuleExportsOnlyDirectDrawCreateAndHasItsVersion) {
  // Neither of these other symbol names may resolve to an export.
  EXPECT_EQ(module::GetExport(module_, "VidprobeAdapterDirectDrawCreate"), nullptr);
  EXPECT_EQ(
      module::GetExport(module_, "_ZN7adapter16CreateDirectDrawEPvPPN5ddraw11IDirectDrawES0_"),
      nullptr);
  module::FixedFileInfo version;
  // The version is read from the file installed in the machine's system directory.
  ASSERT_TRUE(module::ReadFileVersion(root_.system() + "/DDRAW.DLL", &version));
  EXPECT_EQ(version.fileVersionMs, 0x00040003u);
  EXPECT_EQ(version.fileVersionLs, 0u);
}

}  // namespace
