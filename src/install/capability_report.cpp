/*
 * Writes a DirectDraw capability report into a result log. ShowSurfaceDetails creates a surface
 * from a copy of the given description and reads back its full description, which
 * ReportSurfaceCaps lists as flags. It then asks the DirectDraw object for the driver's
 * capabilities, which ReportDriverCaps lists. Both reports walk constant tables that pair a flag
 * bit with a string-table id, and each entry whose bit is set becomes one indented line through
 * AppendFlagString and AppendIndentedString. A driver line may carry a number on the same line: a
 * member picked by a pointer-to-member, or the overlay stretch range.
 */
#include "install/capability_report.h"

#include <algorithm>
#include <charconv>

#include "platform/string_ids.h"
#include "report/result_codes.h"
#include "report/result_log.h"

namespace install {
namespace {

using ddraw::DWORD;

// Section titles and surface lines sit 4 spaces in; driver flag lines sit at 8 so they nest under
// the driver title written at kSectionIndent.
constexpr int kSectionIndent = 4;
constexpr int kSurfaceLineIndent = 4;
constexpr int kDriverLineIndent = 8;

// AppendIndentedString takes its spaces as a prefix of this run. The second check of the
// static_assert fails when the literal is shorter than kMaxIndent, which would put zero bytes into
// an indent; a longer literal does not compile.
constexpr char kSpaces[kMaxIndent + 1] = "                                        ";
static_assert(sizeof(kSpaces) == kMaxIndent + 1 && kSpaces[kMaxIndent - 1] == ' ');

// One report line: the capability bit that must be set and the string id written for it.
struct FlagLine {
  DWORD bit;
  uint16_t id;
};

// The surface lines in the order they are written: the kind of surface and where its memory
// lies first, then its part in a 3D device, then the remaining attributes.
constexpr FlagLine kSurfaceLines[] = {
    {ddraw::DDSCAPS_OFFSCREENPLAIN, strings::kSurfaceCapsOffscreenPlain},
    {ddraw::DDSCAPS_OVERLAY, strings::kSurfaceCapsOverlay},
    {ddraw::DDSCAPS_PRIMARYSURFACE, strings::kSurfaceCapsPrimarySurface},
    {ddraw::DDSCAPS_PRIMARYSURFACELEFT, strings::kSurfaceCapsPrimarySurfaceLeft},
    {ddraw::DDSCAPS_SYSTEMMEMORY, strings::kSurfaceCapsSystemMemory},
    {ddraw::DDSCAPS_VIDEOMEMORY, strings::kSurfaceCapsVideoMemory},
    {ddraw::DDSCAPS_3D, strings::kSurfaceCaps3D},
    {ddraw::DDSCAPS_BACKBUFFER, strings::kSurfaceCapsBackBuffer},
    {ddraw::DDSCAPS_FRONTBUFFER, strings::kSurfaceCapsFrontBuffer},
    {ddraw::DDSCAPS_TEXTURE, strings::kSurfaceCapsTexture},
    {ddraw::DDSCAPS_ZBUFFER, strings::kSurfaceCapsZBuffer},
    {ddraw::DDSCAPS_ALPHA, strings::kSurfaceCapsAlpha},
    {ddraw::DDSCAPS_COMPLEX, strings::kSurfaceCapsComplex},
    {ddraw::DDSCAPS_FLIP, strings::kSurfaceCapsFlip},
    {ddraw::DDSCAPS_PALETTE, strings::kSurfaceCapsPalette},
    {ddraw::DDSCAPS_VISIBLE, strings::kSurfaceCapsVisible},
    {ddraw::DDSCAPS_WRITEONLY, strings::kSurfaceCapsWriteOnly},
    {ddraw::DDSCAPS_OWNDC, strings::kSurfaceCapsOwnDc},
    {ddraw::DDSCAPS_LIVEVIDEO, strings::kSurfaceCapsLiveVideo},
    {ddraw::DDSCAPS_HWCODEC, strings::kSurfaceCapsHwCodec},
    {ddraw::DDSCAPS_MODEX, strings::kSurfaceCapsModeX},
};

// What follows a driver line on the same line.
enum class Follow { LineBreak, Value, StretchRange };

// What ends the line depends on follow: a line break, the number read from the caps record through
// value, or the overlay stretch range. value must be non-null whenever follow is Follow::Value,
// because ReportDriverCaps dereferences it then.
struct DriverLine {
  DWORD bit;
  uint16_t id;
  Follow follow;
  DWORD ddraw::DDCAPS::*value;  // for Follow::Value
};

// Written in this order, one line per entry whose bit is set in DDCAPS::dwCaps.
constexpr DriverLine kDriverLines[] = {
    {ddraw::DDCAPS_3D, strings::kDriverCaps3D, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_ALIGNBOUNDARYDEST, strings::kDriverCapsAlignBoundaryDest, Follow::Value,
     &ddraw::DDCAPS::dwAlignBoundaryDest},
    {ddraw::DDCAPS_ALIGNSIZEDEST, strings::kDriverCapsAlignSizeDest, Follow::Value,
     &ddraw::DDCAPS::dwAlignSizeDest},
    {ddraw::DDCAPS_ALIGNBOUNDARYSRC, strings::kDriverCapsAlignBoundarySrc, Follow::Value,
     &ddraw::DDCAPS::dwAlignBoundarySrc},
    {ddraw::DDCAPS_ALIGNSIZESRC, strings::kDriverCapsAlignSizeSrc, Follow::Value,
     &ddraw::DDCAPS::dwAlignSizeSrc},
    {ddraw::DDCAPS_ALIGNSTRIDE, strings::kDriverCapsAlignStride, Follow::Value,
     &ddraw::DDCAPS::dwAlignStrideAlign},
    {ddraw::DDCAPS_BLT, strings::kDriverCapsBlt, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_BLTQUEUE, strings::kDriverCapsBltQueue, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_BLTFOURCC, strings::kDriverCapsBltFourCC, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_BLTSTRETCH, strings::kDriverCapsBltStretch, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_GDI, strings::kDriverCapsGdi, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_OVERLAY, strings::kDriverCapsOverlay, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_OVERLAYCANTCLIP, strings::kDriverCapsOverlayCantClip, Follow::LineBreak,
     nullptr},
    {ddraw::DDCAPS_OVERLAYFOURCC, strings::kDriverCapsOverlayFourCC, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_OVERLAYSTRETCH, strings::kDriverCapsOverlayStretch, Follow::StretchRange,
     nullptr},
    {ddraw::DDCAPS_PALETTE, strings::kDriverCapsPalette, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_PALETTEVSYNC, strings::kDriverCapsPaletteVsync, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_READSCANLINE, strings::kDriverCapsReadScanLine, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_STEREOVIEW, strings::kDriverCapsStereoView, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_VBI, strings::kDriverCapsVbi, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_ZBLTS, strings::kDriverCapsZBlts, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_ZOVERLAYS, strings::kDriverCapsZOverlays, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_COLORKEY, strings::kDriverCapsColorKey, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_ALPHA, strings::kDriverCapsAlpha, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_COLORKEYHWASSIST, strings::kDriverCapsColorKeyHwAssist, Follow::LineBreak,
     nullptr},
    {ddraw::DDCAPS_NOHARDWARE, strings::kDriverCapsNoHardware, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_BLTCOLORFILL, strings::kDriverCapsBltColorFill, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_BANKSWITCHED, strings::kDriverCapsBankSwitched, Follow::LineBreak, nullptr},
};

// Appends a number in decimal.
void AppendNumber(ui::EditBox* log, DWORD value, int lineBreaks) {
  // Large enough for any DWORD, so to_chars cannot run out of room and ptr is the end of the
  // digits. No terminator is needed because the length is passed with the view.
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof(digits), value).ptr;  // 10 digits at most
  report::AppendLogText(log, std::string_view(digits, static_cast<size_t>(end - digits)),
                        lineBreaks);
}

}  // namespace

// The indent is clamped before the view is made, so it never reads past kSpaces: -3 gives no
// spaces and 50 gives 40. The line breaks come only after the string.
void AppendIndentedString(ui::EditBox* log, int indent, uint16_t id, int lineBreaks) {
  int spaces = std::clamp(indent, 0, kMaxIndent);
  if (spaces > 0) report::AppendLogText(log, std::string_view(kSpaces, spaces), 0);
  report::AppendLogString(log, id, lineBreaks);
}

int AppendFlagString(ui::EditBox* log, int indent, DWORD flags, DWORD bit, uint16_t id,
                     int lineBreaks) {
  // The whole mask is tested, so a bit argument with several bits counts as present when any one
  // of them is set.
  if ((flags & bit) == 0) return 0;
  AppendIndentedString(log, indent, id, lineBreaks);
  return 1;
}

void ReportSurfaceCaps(ui::EditBox* log, const ddraw::DDSURFACEDESC& desc) {
  // Clear flags write nothing, so a surface with none of the listed bits gives only the title and
  // the closing rule.
  report::AppendLogString(log, strings::kSurfaceCapsTitle, 1);
  for (const FlagLine& line : kSurfaceLines) {
    AppendFlagString(log, kSurfaceLineIndent, desc.ddsCaps.dwCaps, line.bit, line.id, 1);
  }
  report::AppendLogString(log, strings::kDashRule, 1);
}

void ReportDriverCaps(ui::EditBox* log, const ddraw::DDCAPS& caps) {
  report::AppendLogString(log, strings::kDirectDrawCapsTitle, 1);
  AppendIndentedString(log, kSectionIndent, strings::kDriverCapsTitle, 1);
  for (const DriverLine& line : kDriverLines) {
    // Value and StretchRange lines get 0 breaks so the number continues the label's line and ends
    // it itself. For example, ALIGNSTRIDE set with dwAlignStrideAlign 8 gives 8 spaces, the label
    // and 8 on one line.
    int breaks = line.follow == Follow::LineBreak ? 1 : 0;
    // A clear bit writes nothing at all, and the number that belongs to it is skipped too.
    if (!AppendFlagString(log, kDriverLineIndent, caps.dwCaps, line.bit, line.id, breaks)) {
      continue;
    }
    if (line.follow == Follow::Value) {
      AppendNumber(log, caps.*line.value, 1);
    } else if (line.follow == Follow::StretchRange) {
      // The range prints as min-max on the label's line: 1000 and 8000 give 1000-8000.
      AppendNumber(log, caps.dwMinOverlayStretch, 0);
      report::AppendLogText(log, "-", 0);
      AppendNumber(log, caps.dwMaxOverlayStretch, 1);
    }
  }
  // The rule closes the flag list with a blank line. The memory figures follow at the section
  // indent, each number on its label's line.
  AppendIndentedString(log, kSectionIndent, strings::kDashRule, 2);
  AppendIndentedString(log, kSectionIndent, strings::kVideoMemoryTotal, 0);
  AppendNumber(log, caps.dwVidMemTotal, 1);
  AppendIndentedString(log, kSectionIndent, strings::kVideoMemoryFree, 0);
  AppendNumber(log, caps.dwVidMemFree, 1);
  report::AppendLogString(log, strings::kDashRule, 2);
}

void ShowSurfaceDetails(ui::EditBox* log, ddraw::IDirectDraw* directDraw,
                        const ddraw::DDSURFACEDESC& entry, std::string_view displayText) {
  if (directDraw == nullptr) return;
  // A local copy is passed to CreateSurface and later refilled by GetSurfaceDesc, so the caller's
  // entry stays unchanged.
  ddraw::DDSURFACEDESC desc = entry;
  report::AppendLogText(log, displayText, 1);
  report::AppendLogString(log, strings::kDashRule, 1);

  // The surface's own capabilities: those asked for plus what DirectDraw added.
  ddraw::IDirectDrawSurface* surface = nullptr;
  bool described = false;
  // The description is read back only when the logged result is 1 and a surface pointer came back.
  if (report::ReportResultToLog(log, directDraw->CreateSurface(&desc, &surface, nullptr), 1) == 1 &&
      surface != nullptr) {
    // dwSize is set to this structure's size before GetSurfaceDesc fills it, whatever size the
    // copied entry held.
    desc.dwSize = sizeof(ddraw::DDSURFACEDESC);
    described = report::ReportResultToLog(log, surface->GetSurfaceDesc(&desc), 1) == 1;
  } else {
    surface = nullptr;  // a failed creation leaves nothing to release
  }
  if (described) {
    ReportSurfaceCaps(log, desc);
  } else {
    // Without a description the surface section is closed by a rule and a blank line instead of
    // the flag list.
    report::AppendLogString(log, strings::kDashRule, 2);
  }

  // The driver's capabilities; the emulation layer's record is read along but not reported.
  ddraw::DDCAPS driverCaps;
  ddraw::DDCAPS emulationCaps;
  // Both records get dwSize before GetCaps fills them.
  driverCaps.dwSize = sizeof(ddraw::DDCAPS);
  emulationCaps.dwSize = sizeof(ddraw::DDCAPS);
  // The driver report depends only on this call, not on whether the surface part succeeded.
  if (report::ReportResultToLog(log, directDraw->GetCaps(&driverCaps, &emulationCaps), 1) == 1) {
    ReportDriverCaps(log, driverCaps);
  }

  report::AppendLogString(log, strings::kEqualsRule, 2);
  // Release is the last step. surface is null when creation failed or gave no pointer, so nothing
  // is released then.
  if (surface != nullptr) surface->Release();
}

}  // namespace install
