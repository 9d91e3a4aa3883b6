#include "install/capability_report.h"

#include <algorithm>
#include <charconv>

#include "report/result_codes.h"
#include "report/result_log.h"

namespace install {
namespace {

using ddraw::DWORD;

constexpr uint16_t kDashRule = 148;
constexpr uint16_t kEqualsRule = 149;
constexpr uint16_t kSurfaceCapsTitle = 1300;
constexpr uint16_t kDirectDrawCapsTitle = 1350;
constexpr uint16_t kDriverCapsTitle = 1360;
constexpr uint16_t kVideoMemoryTotal = 1400;
constexpr uint16_t kVideoMemoryFree = 1401;

constexpr int kSectionIndent = 4;
constexpr int kSurfaceLineIndent = 4;
constexpr int kDriverLineIndent = 8;

constexpr char kSpaces[kMaxIndent + 1] = "                                        ";
static_assert(sizeof(kSpaces) == kMaxIndent + 1 && kSpaces[kMaxIndent - 1] == ' ');

struct FlagLine {
  DWORD bit;
  uint16_t id;
};

// The surface lines in the order they are written: the kind of surface and where its memory
// lies first, then its part in a 3D device, then the remaining attributes.
constexpr FlagLine kSurfaceLines[] = {
    {ddraw::DDSCAPS_OFFSCREENPLAIN, 1307},
    {ddraw::DDSCAPS_OVERLAY, 1308},
    {ddraw::DDSCAPS_PRIMARYSURFACE, 1310},
    {ddraw::DDSCAPS_PRIMARYSURFACELEFT, 1311},
    {ddraw::DDSCAPS_SYSTEMMEMORY, 1312},
    {ddraw::DDSCAPS_VIDEOMEMORY, 1314},
    {ddraw::DDSCAPS_3D, 1301},
    {ddraw::DDSCAPS_BACKBUFFER, 1303},
    {ddraw::DDSCAPS_FRONTBUFFER, 1306},
    {ddraw::DDSCAPS_TEXTURE, 1313},
    {ddraw::DDSCAPS_ZBUFFER, 1317},
    {ddraw::DDSCAPS_ALPHA, 1302},
    {ddraw::DDSCAPS_COMPLEX, 1304},
    {ddraw::DDSCAPS_FLIP, 1305},
    {ddraw::DDSCAPS_PALETTE, 1309},
    {ddraw::DDSCAPS_VISIBLE, 1315},
    {ddraw::DDSCAPS_WRITEONLY, 1316},
    {ddraw::DDSCAPS_OWNDC, 1318},
    {ddraw::DDSCAPS_LIVEVIDEO, 1319},
    {ddraw::DDSCAPS_HWCODEC, 1320},
    {ddraw::DDSCAPS_MODEX, 1321},
};

// What follows a driver line on the same line.
enum class Follow { LineBreak, Value, StretchRange };

struct DriverLine {
  DWORD bit;
  uint16_t id;
  Follow follow;
  DWORD ddraw::DDCAPS::*value;  // for Follow::Value
};

constexpr DriverLine kDriverLines[] = {
    {ddraw::DDCAPS_3D, 1361, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_ALIGNBOUNDARYDEST, 1362, Follow::Value, &ddraw::DDCAPS::dwAlignBoundaryDest},
    {ddraw::DDCAPS_ALIGNSIZEDEST, 1363, Follow::Value, &ddraw::DDCAPS::dwAlignSizeDest},
    {ddraw::DDCAPS_ALIGNBOUNDARYSRC, 1364, Follow::Value, &ddraw::DDCAPS::dwAlignBoundarySrc},
    {ddraw::DDCAPS_ALIGNSIZESRC, 1365, Follow::Value, &ddraw::DDCAPS::dwAlignSizeSrc},
    {ddraw::DDCAPS_ALIGNSTRIDE, 1366, Follow::Value, &ddraw::DDCAPS::dwAlignStrideAlign},
    {ddraw::DDCAPS_BLT, 1367, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_BLTQUEUE, 1368, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_BLTFOURCC, 1369, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_BLTSTRETCH, 1370, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_GDI, 1371, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_OVERLAY, 1372, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_OVERLAYCANTCLIP, 1373, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_OVERLAYFOURCC, 1374, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_OVERLAYSTRETCH, 1375, Follow::StretchRange, nullptr},
    {ddraw::DDCAPS_PALETTE, 1376, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_PALETTEVSYNC, 1377, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_READSCANLINE, 1378, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_STEREOVIEW, 1379, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_VBI, 1380, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_ZBLTS, 1381, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_ZOVERLAYS, 1382, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_COLORKEY, 1383, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_ALPHA, 1384, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_COLORKEYHWASSIST, 1385, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_NOHARDWARE, 1386, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_BLTCOLORFILL, 1387, Follow::LineBreak, nullptr},
    {ddraw::DDCAPS_BANKSWITCHED, 1388, Follow::LineBreak, nullptr},
};

// Appends a number in decimal.
void AppendNumber(ui::EditBox* log, DWORD value, int lineBreaks) {
  char digits[16];
  char* end = std::to_chars(digits, digits + sizeof(digits), value).ptr;  // 10 digits at most
  report::AppendLogText(log, std::string_view(digits, static_cast<size_t>(end - digits)),
                        lineBreaks);
}

}  // namespace

void AppendIndentedString(ui::EditBox* log, int indent, uint16_t id, int lineBreaks) {
  int spaces = std::clamp(indent, 0, kMaxIndent);
  if (spaces > 0) report::AppendLogText(log, std::string_view(kSpaces, spaces), 0);
  report::AppendLogString(log, id, lineBreaks);
}

int AppendFlagString(ui::EditBox* log, int indent, DWORD flags, DWORD bit, uint16_t id,
                     int lineBreaks) {
  if ((flags & bit) == 0) return 0;
  AppendIndentedString(log, indent, id, lineBreaks);
  return 1;
}

void ReportSurfaceCaps(ui::EditBox* log, const ddraw::DDSURFACEDESC& desc) {
  report::AppendLogString(log, kSurfaceCapsTitle, 1);
  for (const FlagLine& line : kSurfaceLines) {
    AppendFlagString(log, kSurfaceLineIndent, desc.ddsCaps.dwCaps, line.bit, line.id, 1);
  }
  report::AppendLogString(log, kDashRule, 1);
}

void ReportDriverCaps(ui::EditBox* log, const ddraw::DDCAPS& caps) {
  report::AppendLogString(log, kDirectDrawCapsTitle, 1);
  AppendIndentedString(log, kSectionIndent, kDriverCapsTitle, 1);
  for (const DriverLine& line : kDriverLines) {
    int breaks = line.follow == Follow::LineBreak ? 1 : 0;
    if (!AppendFlagString(log, kDriverLineIndent, caps.dwCaps, line.bit, line.id, breaks)) {
      continue;
    }
    if (line.follow == Follow::Value) {
      AppendNumber(log, caps.*line.value, 1);
    } else if (line.follow == Follow::StretchRange) {
      AppendNumber(log, caps.dwMinOverlayStretch, 0);
      report::AppendLogText(log, "-", 0);
      AppendNumber(log, caps.dwMaxOverlayStretch, 1);
    }
  }
  AppendIndentedString(log, kSectionIndent, kDashRule, 2);
  AppendIndentedString(log, kSectionIndent, kVideoMemoryTotal, 0);
  AppendNumber(log, caps.dwVidMemTotal, 1);
  AppendIndentedString(log, kSectionIndent, kVideoMemoryFree, 0);
  AppendNumber(log, caps.dwVidMemFree, 1);
  report::AppendLogString(log, kDashRule, 2);
}

void ShowSurfaceDetails(ui::EditBox* log, ddraw::IDirectDraw* directDraw,
                        const ddraw::DDSURFACEDESC& entry, std::string_view displayText) {
  if (directDraw == nullptr) return;
  ddraw::DDSURFACEDESC desc = entry;
  report::AppendLogText(log, displayText, 1);
  report::AppendLogString(log, kDashRule, 1);

  // The surface's own capabilities: those asked for plus what DirectDraw added.
  ddraw::IDirectDrawSurface* surface = nullptr;
  bool described = false;
  if (report::ReportResultToLog(log, directDraw->CreateSurface(&desc, &surface, nullptr), 1) == 1 &&
      surface != nullptr) {
    desc.dwSize = sizeof(ddraw::DDSURFACEDESC);
    described = report::ReportResultToLog(log, surface->GetSurfaceDesc(&desc), 1) == 1;
  } else {
    surface = nullptr;  // a failed creation leaves nothing to release
  }
  if (described) {
    ReportSurfaceCaps(log, desc);
  } else {
    report::AppendLogString(log, kDashRule, 2);
  }

  // The driver's capabilities; the emulation layer's record is read along but not reported.
  ddraw::DDCAPS driverCaps;
  ddraw::DDCAPS emulationCaps;
  driverCaps.dwSize = sizeof(ddraw::DDCAPS);
  emulationCaps.dwSize = sizeof(ddraw::DDCAPS);
  if (report::ReportResultToLog(log, directDraw->GetCaps(&driverCaps, &emulationCaps), 1) == 1) {
    ReportDriverCaps(log, driverCaps);
  }

  report::AppendLogString(log, kEqualsRule, 2);
  if (surface != nullptr) surface->Release();
}

}  // namespace install
