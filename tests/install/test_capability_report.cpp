/*
 * Checks how the install report code writes DirectDraw surface and driver capabilities into a log
 * edit box, comparing the whole text byte for byte. Small helpers (Lines, DriverReport, MakeCaps)
 * build the expected text and the input structures. Each test walks a table of cases and clears
 * the shared log before each one, because the report functions append. The fixture forces English
 * for every test and clears the override afterwards, while the language test switches language per
 * case. The last tests drive ShowSurfaceDetails through fake DirectDraw and surface objects whose
 * results can be set to fail, then check the request made and the reference count left behind.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "install/capability_report.h"
#include "platform/abi/ddraw.h"
#include "platform/strings.h"
#include "platform/ui/ui.h"
#include "report/result_log.h"
#include "support/log_box.h"
#include "support/unsupported_ddraw.h"

namespace {

using ddraw::DWORD;
using ddraw::HRESULT;
using platform::resources::Language;

// Separator of 62 dashes that closes each section; kEquals, of the same length, closes a whole
// surface details block (see tail in the surface details test).
const std::string kDashes(62, '-');
const std::string kEquals(62, '=');

// Each text on a line of its own, indented by the given number of spaces.
std::string Lines(const std::vector<std::string>& texts, int indent) {
  // Every line ends in CR LF, as the log holds it. For example, Lines({"a", "b"}, 4) gives "
  // a\r\n    b\r\n", and an empty list gives an empty string.
  std::string result;
  for (const std::string& text : texts) result += std::string(indent, ' ') + text + "\r\n";
  return result;
}

// The whole driver report around the given driver lines.
std::string DriverReport(const std::string& driverLines, const std::string& total,
                         const std::string& free) {
  // Driver lines sit between the two headings and a separator that is indented by 4 spaces and
  // followed by an empty line. Total and free are passed as the decimal text expected, and the
  // block ends with an unindented separator and another empty line.
  return "DirectDraw Capabilities\r\n    Driver Capabilies\r\n" + driverLines + "    " + kDashes +
         "\r\n\r\n    DirectDraw Video memory total (byte): " + total +
         "\r\n    DirectDraw Video memory free (byte): " + free + "\r\n" + kDashes + "\r\n\r\n";
}

// The driver capability fields the report reads.
struct CapsValues {
  // Every field defaults to 0, so a case's designated initializers name only the fields that
  // matter and the rest read as 0.
  DWORD dwCaps = 0;
  DWORD dwVidMemTotal = 0;
  DWORD dwVidMemFree = 0;
  DWORD dwAlignBoundarySrc = 0;
  DWORD dwAlignSizeSrc = 0;
  DWORD dwAlignBoundaryDest = 0;
  DWORD dwAlignSizeDest = 0;
  DWORD dwAlignStrideAlign = 0;
  DWORD dwMinOverlayStretch = 0;
  DWORD dwMaxOverlayStretch = 0;
};

// Sets dwSize to the structure's own size and copies the ten report fields from v; no other DDCAPS
// field is set here.
ddraw::DDCAPS MakeCaps(const CapsValues& v) {
  ddraw::DDCAPS caps;
  caps.dwSize = sizeof(ddraw::DDCAPS);
  caps.dwCaps = v.dwCaps;
  caps.dwVidMemTotal = v.dwVidMemTotal;
  caps.dwVidMemFree = v.dwVidMemFree;
  caps.dwAlignBoundarySrc = v.dwAlignBoundarySrc;
  caps.dwAlignSizeSrc = v.dwAlignSizeSrc;
  caps.dwAlignBoundaryDest = v.dwAlignBoundaryDest;
  caps.dwAlignSizeDest = v.dwAlignSizeDest;
  caps.dwAlignStrideAlign = v.dwAlignStrideAlign;
  caps.dwMinOverlayStretch = v.dwMinOverlayStretch;
  caps.dwMaxOverlayStretch = v.dwMaxOverlayStretch;
  return caps;
}

// Shared by every capability test. The constructor forces English so the expected English texts
// match, and the destructor clears the override so no later test inherits a language.
class CapabilityReportTest : public ::testing::Test {
 protected:
  CapabilityReportTest() { platform::resources::OverrideLanguage(Language::English); }
  ~CapabilityReportTest() override { platform::resources::OverrideLanguage(std::nullopt); }
  // The report functions append to the log, so each table case clears it first.
  void Clear() { log_.SetText(std::string()); }
  testsupport::LogBox logBox_;
  // Refers to the box inside logBox_; it is declared after logBox_, so logBox_ is already built
  // when this initializer runs.
  ui::EditBox& log_ = logBox_.box();
};

// The indent is held between 0 and 40: 41 and 500 give 40 spaces and -3 gives none. lineBreaks
// adds that many CR LF pairs, and none for 0.
TEST_F(CapabilityReportTest, IndentedLinesHaveAtMostFortySpaces) {
  const struct {
    int indent;
    int spaces;
    int lineBreaks;
  } cases[] = {{0, 0, 1}, {4, 4, 1}, {8, 8, 0}, {40, 40, 2}, {41, 40, 1}, {500, 40, 1}, {-3, 0, 1}};
  for (const auto& c : cases) {
    Clear();
    install::AppendIndentedString(&log_, c.indent, 1315, c.lineBreaks);
    std::string breaks;
    for (int i = 0; i < c.lineBreaks; ++i) breaks += "\r\n";
    EXPECT_EQ(log_.text(), std::string(c.spaces, ' ') + "Surface is visible" + breaks) << c.indent;
  }
}

// AppendFlagString returns 1 and writes the indented text only when bit is set in flags. Flags
// with every other bit set still return 0 and leave the log empty.
TEST_F(CapabilityReportTest, FlagLineIsWrittenOnlyForASetBit) {
  const struct {
    DWORD flags;
    DWORD bit;
    int written;
    const char* text;
  } cases[] = {
      {ddraw::DDSCAPS_OVERLAY, ddraw::DDSCAPS_OVERLAY, 1, "  Overlay surface"},
      {0xFFFFFFFFu & ~ddraw::DDSCAPS_OVERLAY, ddraw::DDSCAPS_OVERLAY, 0, ""},
      {ddraw::DDSCAPS_OVERLAY | ddraw::DDSCAPS_VISIBLE, ddraw::DDSCAPS_OVERLAY, 1,
       "  Overlay surface"},
      {0, ddraw::DDSCAPS_OVERLAY, 0, ""},
  };
  for (const auto& c : cases) {
    Clear();
    // No line break: a value may follow on the same line.
    EXPECT_EQ(install::AppendFlagString(&log_, 2, c.flags, c.bit, 1308, 0), c.written) << c.flags;
    EXPECT_EQ(log_.text(), c.text) << c.flags;
  }
}

// The lines follow the order of kAll, not the order of the bits in a value. Each case lists its
// expected lines as indices into kAll, and a value of 0 leaves only the heading and the separator.
TEST_F(CapabilityReportTest, SurfaceCapsInTheirOwnOrder) {
  const std::string kAll[] = {
      "Offscreen plain surface",
      "Overlay surface",
      "Primary surface",
      "Primary surface for the left eye",
      "Surface memory is allocated in system memory",
      "Surface memory is allocated in video memory",
      "Surface is front or back buffer or texture map with 3DDDI or Direct3D HAL is used",
      "Surface is Backbuffer",
      "Surface is THE front buffer",
      "Surface can be used as 3D texture",
      "Surface is the z buffer",
      "Alpha information contained",
      "Complex surface structure",
      "Part of a flipping structure",
      "Palette can be attached to surface",
      "Surface is visible",
      "Surface is write only",
      "Surface has it's own DC",
      "Surface can receive life video",
      "Surface can decompress by hardware",
      "Surface is a 320x200 or 320x240 ModeX surface",
  };
  const struct {
    DWORD caps;
    std::vector<std::string> lines;
  } cases[] = {
      {0, {}},
      {ddraw::DDSCAPS_VISIBLE | ddraw::DDSCAPS_VIDEOMEMORY | ddraw::DDSCAPS_OVERLAY,
       {kAll[1], kAll[5], kAll[15]}},
      {ddraw::DDSCAPS_ALPHA | ddraw::DDSCAPS_ZBUFFER | ddraw::DDSCAPS_3D |
           ddraw::DDSCAPS_SYSTEMMEMORY | ddraw::DDSCAPS_OFFSCREENPLAIN,
       {kAll[0], kAll[4], kAll[6], kAll[10], kAll[11]}},
      {ddraw::DDSCAPS_MODEX | ddraw::DDSCAPS_PRIMARYSURFACE | ddraw::DDSCAPS_FLIP |
           ddraw::DDSCAPS_FRONTBUFFER | ddraw::DDSCAPS_COMPLEX | ddraw::DDSCAPS_PALETTE,
       {kAll[2], kAll[8], kAll[12], kAll[13], kAll[14], kAll[20]}},
      // Bits without a line of their own.
      {ddraw::DDSCAPS_3DDEVICE | 0xFFC00000u, {}},
      {0xFFFFFFFFu, std::vector<std::string>(std::begin(kAll), std::end(kAll))},
  };
  for (const auto& c : cases) {
    Clear();
    ddraw::DDSURFACEDESC desc;
    desc.ddsCaps.dwCaps = c.caps;
    install::ReportSurfaceCaps(&log_, desc);
    // Surface lines are indented by 4, and the closing separator is neither indented nor followed
    // by an empty line, unlike in the driver report.
    EXPECT_EQ(log_.text(), "Surface Capabilities\r\n" + Lines(c.lines, 4) + kDashes + "\r\n")
        << std::hex << c.caps;
  }
}

// Driver lines are indented by 8. An alignment line appears only when its DDCAPS bit is set, and
// then ends in the field's value. The stretch line has min and max joined by a hyphen right after
// its text. Memory values are written as unsigned decimals, so 0xFFFFFFFF shows as 4294967295.
TEST_F(CapabilityReportTest, DriverCapsWithTheirValues) {
  // The five alignment values 2, 4, 8, 16 and 32 differ, so each expected line shows which field
  // fed it. The order here, destination before source and stride last, is the order the report is
  // expected to use.
  const std::vector<std::string> kAlignment = {
      "Align destination boundary to 2", "Align destination size to 4",
      "Align source boundary to 8", "Align source size boundary to 16", "Align strite to 32"};
  const struct {
    const char* name;
    CapsValues caps;
    std::string report;
  } cases[] = {
      {"nothing", {}, DriverReport("", "0", "0")},
      {"alignment",
       {.dwCaps = ddraw::DDCAPS_ALIGNBOUNDARYDEST | ddraw::DDCAPS_ALIGNSIZEDEST |
                  ddraw::DDCAPS_ALIGNBOUNDARYSRC | ddraw::DDCAPS_ALIGNSIZESRC |
                  ddraw::DDCAPS_ALIGNSTRIDE,
        .dwAlignBoundarySrc = 8,
        .dwAlignSizeSrc = 16,
        .dwAlignBoundaryDest = 2,
        .dwAlignSizeDest = 4,
        .dwAlignStrideAlign = 32},
       DriverReport(Lines(kAlignment, 8), "0", "0")},
      {"alignment values without their bits",
       {.dwCaps = ddraw::DDCAPS_BLT,
        .dwAlignBoundarySrc = 8,
        .dwAlignSizeSrc = 16,
        .dwAlignBoundaryDest = 2,
        .dwAlignSizeDest = 4,
        .dwAlignStrideAlign = 32},
       DriverReport("        Display hardware is capable of blt operation\r\n", "0", "0")},
      {"overlay stretch",
       {.dwCaps =
            ddraw::DDCAPS_OVERLAYSTRETCH | ddraw::DDCAPS_OVERLAYFOURCC | ddraw::DDCAPS_OVERLAY,
        .dwMinOverlayStretch = 250,
        .dwMaxOverlayStretch = 8000},
       DriverReport(Lines({"Display hardware supports overlays",
                           "Overlay hardware can do color conversion during overlay operation",
                           "Overlay hardware can do stretch during overlay operation250-8000"},
                          8),
                    "0", "0")},
      {"stretch limits without bit 14",
       {.dwCaps = ddraw::DDCAPS_OVERLAY, .dwMinOverlayStretch = 250, .dwMaxOverlayStretch = 8000},
       DriverReport("        Display hardware supports overlays\r\n", "0", "0")},
      {"video memory",
       {.dwVidMemTotal = 4194304, .dwVidMemFree = 0xFFFFFFFFu},
       DriverReport("", "4194304", "4294967295")},
      {"every bit",
       {.dwCaps = 0xFFFFFFFFu,
        .dwVidMemTotal = 2097152,
        .dwVidMemFree = 1024,
        .dwAlignBoundarySrc = 8,
        .dwAlignSizeSrc = 16,
        .dwAlignBoundaryDest = 2,
        .dwAlignSizeDest = 4,
        .dwAlignStrideAlign = 32,
        .dwMinOverlayStretch = 1000,
        .dwMaxOverlayStretch = 1000},
       DriverReport(
           Lines({"Display hardware has 3D acceleration"}, 8) + Lines(kAlignment, 8) +
               Lines({"Display hardware is capable of blt operation",
                      "Display hardware is capable of asynchronous operation",
                      "Display hardware can do color conversion during blt operation",
                      "Display hardware can stretch during blt operation",
                      "Display hardware is shared with GDI",
                      "Display hardware supports overlays",
                      "Display hardware supports overlays but can not clip them",
                      "Overlay hardware can do color conversion during overlay operation",
                      "Overlay hardware can do stretch during overlay operation1000-1000",
                      "DirectDraw supports palette for more than primary surfaces",
                      "Palette changes can be syncd with the veritcal refresh",
                      "Display hardware can return the current scan line",
                      "Display hardware has stereo vision capabilities",
                      "Display hardware is capable of generating a vertical blank interrupt",
                      "Supports the use of z buffers with blt operations",
                      "Supports Z Ordering of overlays",
                      "Supports color key",
                      "Supports alpha surfaces",
                      "Colorkey is hardware assisted",
                      "No hardware support at all",
                      "Display hardware is capable of color fill with bltter",
                      "Display hardware is bank switched"},
                     8),
           "2097152", "1024")},
  };
  for (const auto& c : cases) {
    Clear();
    // MakeCaps gives each case a fresh DDCAPS, so no field carries over from one case to the next.
    install::ReportDriverCaps(&log_, MakeCaps(c.caps));
    EXPECT_EQ(log_.text(), c.report) << c.name;
  }
}

// One fixed surface description and one driver structure are reported under each language; only
// the text around the values changes, and 8, 4 and 1000-4000 appear the same in German.
TEST_F(CapabilityReportTest, ReportsInBothLanguages) {
  ddraw::DDSURFACEDESC overlay;
  overlay.ddsCaps.dwCaps = ddraw::DDSCAPS_OVERLAY | ddraw::DDSCAPS_VIDEOMEMORY;
  ddraw::DDCAPS stretch = MakeCaps({.dwCaps = ddraw::DDCAPS_OVERLAYSTRETCH,
                                    .dwVidMemTotal = 8,
                                    .dwVidMemFree = 4,
                                    .dwMinOverlayStretch = 1000,
                                    .dwMaxOverlayStretch = 4000});
  // Wrapped in named std::function objects so that the table below can hold a reference to either
  // report; these objects outlive the loop that calls them.
  const std::function<void(ui::EditBox*)> surface = [&](ui::EditBox* log) {
    install::ReportSurfaceCaps(log, overlay);
  };
  const std::function<void(ui::EditBox*)> driver = [&](ui::EditBox* log) {
    install::ReportDriverCaps(log, stretch);
  };
  const struct {
    Language language;
    const std::function<void(ui::EditBox*)>& report;
    std::string text;
  } cases[] = {
      {Language::English, surface,
       "Surface Capabilities\r\n    Overlay surface\r\n"
       "    Surface memory is allocated in video memory\r\n" +
           kDashes + "\r\n"},
      // The German table as the log holds it, in Windows-1252.
      {Language::German, surface,
       "Oberfl\xE4"
       "cheneigenschaften\r\n    Overlay-Oberfl\xE4"
       "che\r\n    Oberfl\xE4"
       "chenspeicher liegt im Videospeicher\r\n" +
           kDashes + "\r\n"},
      {Language::German, driver,
       "DirectDraw-Eigenschaften\r\n    Treibereigenschaften\r\n"
       "        Overlay-Hardware kann bei Overlay-Operationen strecken1000-4000\r\n    " +
           kDashes +
           "\r\n\r\n    DirectDraw-Videospeicher gesamt (Byte): 8\r\n"
           "    DirectDraw-Videospeicher frei (Byte): 4\r\n" +
           kDashes + "\r\n\r\n"},
  };
  for (const auto& c : cases) {
    // The language is set before each case; the last override stays in place until the fixture's
    // destructor clears it.
    platform::resources::OverrideLanguage(c.language);
    Clear();
    c.report(&log_);
    EXPECT_EQ(log_.text(), c.text);
  }
}

// A surface of the fake driver: it counts its references and describes itself.
class FakeSurface final : public testsupport::UnsupportedSurface {
 public:
  // Starts at 0; the fake driver's CreateSurface sets it to 1, and the surface details test
  // expects it back at 0 afterwards.
  int refs = 0;
  ddraw::DDSURFACEDESC desc;
  HRESULT describeResult = ddraw::DD_OK;

  // AddRef and Release return the new count, so the test can see how many references the code
  // under test still holds.
  DWORD AddRef() override { return static_cast<DWORD>(++refs); }
  DWORD Release() override { return static_cast<DWORD>(--refs); }
  // A set describeResult is returned first. Otherwise the caller must have filled dwSize with the
  // size of DDSURFACEDESC, or the call fails with DDERR_INVALIDPARAMS and out is left untouched.
  HRESULT GetSurfaceDesc(ddraw::DDSURFACEDESC* out) override {
    if (describeResult != ddraw::DD_OK) return describeResult;
    if (out == nullptr || out->dwSize != sizeof(ddraw::DDSURFACEDESC)) {
      return ddraw::DDERR_INVALIDPARAMS;
    }
    *out = desc;
    return ddraw::DD_OK;
  }
};

// A display driver that puts every surface into video memory and makes it visible, and reports
// different capabilities for the hardware and the emulation layer.
class FakeDirectDraw final : public ddraw::IDirectDraw {
 public:
  // Added to the caps of every created surface. This is why the expected surface section lists
  // video memory and visible next to the overlay bit that the entry asked for.
  static constexpr DWORD kAddedCaps = ddraw::DDSCAPS_VIDEOMEMORY | ddraw::DDSCAPS_VISIBLE;
  HRESULT createResult = ddraw::DD_OK;
  HRESULT capsResult = ddraw::DD_OK;
  FakeSurface surface;
  // Holds the last description passed to CreateSurface, recorded even when creation fails.
  ddraw::DDSURFACEDESC requested;
  // Hardware caps: overlay and overlay stretch with limits 1000 and 8000, 2097152 bytes total and
  // 1048576 free. The expected driver section holds exactly these and no blt line from
  // emulationCaps, so only the first structure filled by GetCaps is expected in the report.
  ddraw::DDCAPS driverCaps =
      MakeCaps({.dwCaps = ddraw::DDCAPS_OVERLAY | ddraw::DDCAPS_OVERLAYSTRETCH,
                .dwVidMemTotal = 2097152,
                .dwVidMemFree = 1048576,
                .dwMinOverlayStretch = 1000,
                .dwMaxOverlayStretch = 8000});
  ddraw::DDCAPS emulationCaps = MakeCaps({.dwCaps = ddraw::DDCAPS_BLT});

  // The fake lives on the test's stack and does not track its own references, so both calls return
  // 1.
  DWORD AddRef() override { return 1; }
  DWORD Release() override { return 1; }
  HRESULT CreateSurface(ddraw::DDSURFACEDESC* desc, ddraw::IDirectDrawSurface** out,
                        void*) override {
    // Recorded before the result is checked, so the request can be examined in the failing cases
    // too.
    requested = *desc;
    // On failure the out pointer is set to null and the surface's refs keep their earlier value.
    if (createResult != ddraw::DD_OK) {
      *out = nullptr;
      return createResult;
    }
    surface.desc = *desc;
    surface.desc.ddsCaps.dwCaps |= kAddedCaps;
    surface.desc.lPitch = 704;
    // The new surface holds one reference, which the code under test must release.
    surface.refs = 1;
    *out = &surface;
    return ddraw::DD_OK;
  }
  HRESULT CreateClipper(DWORD, ddraw::IDirectDrawClipper**, void*) override {
    return ddraw::DDERR_UNSUPPORTED;
  }
  HRESULT CreatePalette(DWORD, const uint32_t*, ddraw::IDirectDrawPalette**, void*) override {
    return ddraw::DDERR_UNSUPPORTED;
  }
  HRESULT GetCaps(ddraw::DDCAPS* driver, ddraw::DDCAPS* emulation) override {
    if (capsResult != ddraw::DD_OK) return capsResult;
    // Only a dwSize of 172 in both structures is accepted, so a caller that leaves dwSize unset
    // gets DDERR_INVALIDPARAMS.
    if (driver == nullptr || emulation == nullptr || driver->dwSize != 172 ||
        emulation->dwSize != 172) {
      return ddraw::DDERR_INVALIDPARAMS;
    }
    *driver = driverCaps;
    *emulation = emulationCaps;
    return ddraw::DD_OK;
  }
  HRESULT SetCooperativeLevel(ddraw::HWND, DWORD) override { return ddraw::DD_OK; }
};

// A 352 by 288 overlay in the YUY2 four-character format; dwFlags marks caps, width, height and
// pixel format as the valid fields.
ddraw::DDSURFACEDESC OverlayYuy2() {
  ddraw::DDSURFACEDESC desc;
  desc.dwSize = sizeof(desc);
  desc.dwFlags =
      ddraw::DDSD_CAPS | ddraw::DDSD_HEIGHT | ddraw::DDSD_WIDTH | ddraw::DDSD_PIXELFORMAT;
  desc.dwWidth = 352;
  desc.dwHeight = 288;
  desc.ddpfPixelFormat.dwSize = sizeof(ddraw::DDPIXELFORMAT);
  desc.ddpfPixelFormat.dwFlags = ddraw::DDPF_FOURCC;
  desc.ddpfPixelFormat.dwFourCC = ddraw::MakeFourCC('Y', 'U', 'Y', '2');
  desc.ddsCaps.dwCaps = ddraw::DDSCAPS_OVERLAY;
  return desc;
}

// ShowSurfaceDetails first writes the name and a separator. It then writes either the surface
// section or an error message followed by noSurface, then either the driver section or an error
// message. Every case here ends with the line of equals signs.
TEST_F(CapabilityReportTest, SurfaceDetailsReportWhatCouldBeRead) {
  const std::string head = "OVL_YUY2 - Overlay YUY2\r\n" + kDashes + "\r\n";
  const std::string surfaceSection =
      "Surface Capabilities\r\n" +
      Lines(
          {"Overlay surface", "Surface memory is allocated in video memory", "Surface is visible"},
          4) +
      kDashes + "\r\n";
  // Without a surface, only a separator and an empty line stand where the surface section would
  // be.
  const std::string noSurface = kDashes + "\r\n\r\n";
  const std::string driverSection =
      DriverReport(Lines({"Display hardware supports overlays",
                          "Overlay hardware can do stretch during overlay operation1000-8000"},
                         8),
                   "2097152", "1048576");
  const std::string tail = kEquals + "\r\n\r\n";
  const std::string outOfVideoMemory =
      "DirectDraw does not have enough memory to perform the operation.\r\n";
  const std::string generic = "Generic failure.\r\n";
  const std::string unsupported = "Action not supported.\r\n";

  const struct {
    const char* name;
    HRESULT create;
    HRESULT describe;
    HRESULT caps;
    std::string report;
  } cases[] = {
      {"success", ddraw::DD_OK, ddraw::DD_OK, ddraw::DD_OK,
       head + surfaceSection + driverSection + tail},
      {"video memory full", ddraw::DDERR_OUTOFVIDEOMEMORY, ddraw::DD_OK, ddraw::DD_OK,
       head + outOfVideoMemory + noSurface + driverSection + tail},
      {"no description", ddraw::DD_OK, ddraw::DDERR_GENERIC, ddraw::DD_OK,
       head + generic + noSurface + driverSection + tail},
      {"no driver caps", ddraw::DD_OK, ddraw::DD_OK, ddraw::DDERR_UNSUPPORTED,
       head + surfaceSection + unsupported + tail},
      {"nothing readable", ddraw::DDERR_OUTOFVIDEOMEMORY, ddraw::DD_OK, ddraw::DDERR_UNSUPPORTED,
       head + outOfVideoMemory + noSurface + unsupported + tail},
  };
  // A fresh fake per case, so the recorded request and the reference count start over.
  for (const auto& c : cases) {
    Clear();
    FakeDirectDraw directDraw;
    directDraw.createResult = c.create;
    directDraw.surface.describeResult = c.describe;
    directDraw.capsResult = c.caps;
    const ddraw::DDSURFACEDESC entry = OverlayYuy2();
    install::ShowSurfaceDetails(&log_, &directDraw, entry, "OVL_YUY2 - Overlay YUY2");
    EXPECT_EQ(log_.text(), c.report) << c.name;
    // The surface asked for is the entry's, and a created one is released again.
    EXPECT_EQ(directDraw.requested.ddsCaps.dwCaps, ddraw::DDSCAPS_OVERLAY) << c.name;
    // The caps checked above are exactly DDSCAPS_OVERLAY because the fake adds its bits only to
    // its own surface copy, which shows the entry's caps were passed unchanged; the four-character
    // code and the width must match too.
    EXPECT_EQ(directDraw.requested.ddpfPixelFormat.dwFourCC, entry.ddpfPixelFormat.dwFourCC)
        << c.name;
    EXPECT_EQ(directDraw.requested.dwWidth, 352u) << c.name;
    // A count of 0 after success means the one reference from CreateSurface was released; when
    // creation fails, refs was never raised from 0.
    EXPECT_EQ(directDraw.surface.refs, 0) << c.name;
  }
}

// AppendLogText with 1 adds the text and one CR LF; with a null DirectDraw object,
// ShowSurfaceDetails is expected to add nothing at all.
TEST_F(CapabilityReportTest, SurfaceDetailsNeedADirectDrawObject) {
  report::AppendLogText(&log_, "before", 1);
  install::ShowSurfaceDetails(&log_, nullptr, OverlayYuy2(), "OVL_YUY2");
  EXPECT_EQ(log_.text(), "before\r\n");
}

}  // namespace
