/*
 * Maps result codes to string-table message ids and reports them. kEntries pairs each DirectDraw
 * code and each of the program's own codes with a message id. ResultMessageId searches that table,
 * and ResultMessage, ReportResultToLog and ReportResultInBox all build on the id it returns.
 * Throughout, 0 means success: it has no message, the reporters write nothing and return 1, and
 * they return 0 for any other code. A code with no entry, such as ERR_PICTUREMEMORY, falls back to
 * the unknown-error message, which is formatted with the code itself.
 */
#include "report/result_codes.h"

#include "platform/abi/ddraw_results.h"
#include "platform/string_ids.h"
#include "platform/strings.h"
#include "report/result_log.h"

namespace report {
namespace {

// One row of the lookup table: a result code and the string id of the message that describes it.
struct Entry {
  ResultCode code;
  // The same 16-bit width that ResultMessageId returns and LoadString takes.
  uint16_t id;
};

using namespace ddraw;

// DirectDraw's codes take the ids 1100 to 1160 in the order of the published error list, then
// 1171 to 1201 for MAKE_DDHRESULT(560) to MAKE_DDHRESULT(590).
constexpr Entry kEntries[] = {
    {DDERR_ALREADYINITIALIZED, strings::kDdErrAlreadyInitialized},
    {DDERR_CANNOTATTACHSURFACE, strings::kDdErrCannotAttachSurface},
    {DDERR_CANNOTDETACHSURFACE, strings::kDdErrCannotDetachSurface},
    {DDERR_CURRENTLYNOTAVAIL, strings::kDdErrCurrentlyNotAvail},
    {DDERR_EXCEPTION, strings::kDdErrException},
    {DDERR_GENERIC, strings::kDdErrGeneric},
    {DDERR_HEIGHTALIGN, strings::kDdErrHeightAlign},
    {DDERR_INCOMPATIBLEPRIMARY, strings::kDdErrIncompatiblePrimary},
    {DDERR_INVALIDCAPS, strings::kDdErrInvalidCaps},
    {DDERR_INVALIDCLIPLIST, strings::kDdErrInvalidClipList},
    {DDERR_INVALIDMODE, strings::kDdErrInvalidMode},
    {DDERR_INVALIDOBJECT, strings::kDdErrInvalidObject},
    {DDERR_INVALIDPARAMS, strings::kDdErrInvalidParams},
    {DDERR_INVALIDPIXELFORMAT, strings::kDdErrInvalidPixelFormat},
    {DDERR_INVALIDRECT, strings::kDdErrInvalidRect},
    {DDERR_LOCKEDSURFACES, strings::kDdErrLockedSurfaces},
    {DDERR_NO3D, strings::kDdErrNo3D},
    {DDERR_NOALPHAHW, strings::kDdErrNoAlphaHw},
    {DDERR_NOCLIPLIST, strings::kDdErrNoClipList},
    {DDERR_NOCOLORCONVHW, strings::kDdErrNoColorConvHw},
    {DDERR_NOCOOPERATIVELEVELSET, strings::kDdErrNoCooperativeLevelSet},
    {DDERR_NOCOLORKEY, strings::kDdErrNoColorKey},
    {DDERR_NOCOLORKEYHW, strings::kDdErrNoColorKeyHw},
    {DDERR_NODIRECTDRAWSUPPORT, strings::kDdErrNoDirectDrawSupport},
    {DDERR_NOEXCLUSIVEMODE, strings::kDdErrNoExclusiveMode},
    {DDERR_NOFLIPHW, strings::kDdErrNoFlipHw},
    {DDERR_NOGDI, strings::kDdErrNoGdi},
    {DDERR_NOMIRRORHW, strings::kDdErrNoMirrorHw},
    {DDERR_NOTFOUND, strings::kDdErrNotFound},
    {DDERR_NOOVERLAYHW, strings::kDdErrNoOverlayHw},
    {DDERR_NORASTEROPHW, strings::kDdErrNoRasterOpHw},
    {DDERR_NOROTATIONHW, strings::kDdErrNoRotationHw},
    {DDERR_NOSTRETCHHW, strings::kDdErrNoStretchHw},
    {DDERR_NOT4BITCOLOR, strings::kDdErrNot4BitColor},
    {DDERR_NOT4BITCOLORINDEX, strings::kDdErrNot4BitColorIndex},
    {DDERR_NOT8BITCOLOR, strings::kDdErrNot8BitColor},
    {DDERR_NOTEXTUREHW, strings::kDdErrNoTextureHw},
    {DDERR_NOVSYNCHW, strings::kDdErrNoVsyncHw},
    {DDERR_NOZBUFFERHW, strings::kDdErrNoZBufferHw},
    {DDERR_NOZOVERLAYHW, strings::kDdErrNoZOverlayHw},
    {DDERR_OUTOFCAPS, strings::kDdErrOutOfCaps},
    {DDERR_OUTOFMEMORY, strings::kDdErrOutOfMemory},
    {DDERR_OUTOFVIDEOMEMORY, strings::kDdErrOutOfVideoMemory},
    {DDERR_OVERLAYCANTCLIP, strings::kDdErrOverlayCantClip},
    {DDERR_OVERLAYCOLORKEYONLYONEACTIVE, strings::kDdErrOverlayColorKeyOnlyOneActive},
    {DDERR_PALETTEBUSY, strings::kDdErrPaletteBusy},
    {DDERR_COLORKEYNOTSET, strings::kDdErrColorKeyNotSet},
    {DDERR_SURFACEALREADYATTACHED, strings::kDdErrSurfaceAlreadyAttached},
    {DDERR_SURFACEALREADYDEPENDENT, strings::kDdErrSurfaceAlreadyDependent},
    {DDERR_SURFACEBUSY, strings::kDdErrSurfaceBusy},
    {DDERR_SURFACEISOBSCURED, strings::kDdErrSurfaceIsObscured},
    {DDERR_SURFACELOST, strings::kDdErrSurfaceLost},
    {DDERR_SURFACENOTATTACHED, strings::kDdErrSurfaceNotAttached},
    {DDERR_TOOBIGHEIGHT, strings::kDdErrTooBigHeight},
    {DDERR_TOOBIGSIZE, strings::kDdErrTooBigSize},
    {DDERR_TOOBIGWIDTH, strings::kDdErrTooBigWidth},
    {DDERR_UNSUPPORTED, strings::kDdErrUnsupported},
    {DDERR_UNSUPPORTEDFORMAT, strings::kDdErrUnsupportedFormat},
    {DDERR_UNSUPPORTEDMASK, strings::kDdErrUnsupportedMask},
    {DDERR_VERTICALBLANKINPROGRESS, strings::kDdErrVerticalBlankInProgress},
    {DDERR_WASSTILLDRAWING, strings::kDdErrWasStillDrawing},
    {DDERR_XALIGN, strings::kDdErrXAlign},
    {DDERR_INVALIDDIRECTDRAWGUID, strings::kDdErrInvalidDirectDrawGuid},
    {DDERR_DIRECTDRAWALREADYCREATED, strings::kDdErrDirectDrawAlreadyCreated},
    {DDERR_NODIRECTDRAWHW, strings::kDdErrNoDirectDrawHw},
    {DDERR_PRIMARYSURFACEALREADYEXISTS, strings::kDdErrPrimarySurfaceAlreadyExists},
    {DDERR_NOEMULATION, strings::kDdErrNoEmulation},
    {DDERR_REGIONTOOSMALL, strings::kDdErrRegionTooSmall},
    {DDERR_CLIPPERISUSINGHWND, strings::kDdErrClipperIsUsingHwnd},
    {DDERR_NOCLIPPERATTACHED, strings::kDdErrNoClipperAttached},
    {DDERR_NOHWND, strings::kDdErrNoHwnd},
    {DDERR_HWNDSUBCLASSED, strings::kDdErrHwndSubclassed},
    {DDERR_HWNDALREADYSET, strings::kDdErrHwndAlreadySet},
    {DDERR_NOPALETTEATTACHED, strings::kDdErrNoPaletteAttached},
    {DDERR_NOPALETTEHW, strings::kDdErrNoPaletteHw},
    {DDERR_BLTFASTCANTCLIP, strings::kDdErrBltFastCantClip},
    {DDERR_NOBLTHW, strings::kDdErrNoBltHw},
    {DDERR_NODDROPSHW, strings::kDdErrNoDdRopsHw},
    {DDERR_OVERLAYNOTVISIBLE, strings::kDdErrOverlayNotVisible},
    {DDERR_NOOVERLAYDEST, strings::kDdErrNoOverlayDest},
    {DDERR_INVALIDPOSITION, strings::kDdErrInvalidPosition},
    {DDERR_NOTAOVERLAYSURFACE, strings::kDdErrNotAOverlaySurface},
    {DDERR_EXCLUSIVEMODEALREADYSET, strings::kDdErrExclusiveModeAlreadySet},
    {DDERR_NOTFLIPPABLE, strings::kDdErrNotFlippable},
    {DDERR_CANTDUPLICATE, strings::kDdErrCantDuplicate},
    {DDERR_NOTLOCKED, strings::kDdErrNotLocked},
    {DDERR_CANTCREATEDC, strings::kDdErrCantCreateDc},
    {DDERR_NODC, strings::kDdErrNoDc},
    {DDERR_WRONGMODE, strings::kDdErrWrongMode},
    {DDERR_IMPLICITLYCREATED, strings::kDdErrImplicitlyCreated},
    {DDERR_NOTPALETTIZED, strings::kDdErrNotPalettized},
    {DDERR_UNSUPPORTEDMODE, strings::kDdErrUnsupportedMode},
    // The program's own codes. ERR_PICTUREMEMORY has no message of its own.
    {ERR_NOTIMPLEMENTED, strings::kErrNotImplemented},
    {ERR_USERBREAK, strings::kErrUserBreak},
    {ERR_FILENOTFOUND, strings::kErrFileNotFound},
    {ERR_NOMEMORY, strings::kErrNoMemory},
    {ERR_INITMEMORY, strings::kErrInitMemory},
    {ERR_PRINT, strings::kErrPrint},
    {ERR_WRITE, strings::kErrWrite},
    {ERR_TESTWINDOW, strings::kErrTestWindow},
    {ERR_FRAGMENTED, strings::kErrFragmented},
    {ERR_VXDOPEN, strings::kErrVxdOpen},
    {ERR_VXDSTART, strings::kErrVxdStart},
    {ERR_TIMEOUT, strings::kErrTimeout},
    {ERR_NOENLARGE, strings::kErrNoEnlarge},
};

}  // namespace

uint16_t ResultMessageId(ResultCode code) {
  // 0 is success, not an error, so it gets the unknown id without searching the table.
  if (code == 0) return strings::kErrUnknown;
  // Searches in table order; the first row with the code wins, so a code listed twice keeps its
  // earlier message.
  for (const Entry& entry : kEntries)
    if (entry.code == code) return entry.id;
  // Any code not in the table, negative or positive, falls back to the unknown-error id.
  return strings::kErrUnknown;
}

std::string ResultMessage(ResultCode code) {
  // Success has no message here, unlike ResultMessageId, which still returns the unknown id for 0.
  if (code == 0) return {};
  const uint16_t id = ResultMessageId(code);
  // The unknown-error string takes the code as its argument, formatted into a 152-character
  // buffer, so the line keeps at most 151 characters. The number is printed as 32 bits unsigned,
  // so -205 shows in hex as FFFFFF33.
  if (id == strings::kErrUnknown)
    return FormatMessageText(platform::resources::LoadString(id, 152), {int64_t{code}}, 152);
  // As AppendLogString writes it: at most 149 characters.
  return platform::resources::LoadString(id, 150);
}

int ReportResultToLog(ui::EditBox* box, ResultCode code, int lineBreaks) {
  // Returns 1 for success without touching the log, and 0 once a failure has been written.
  if (code == 0) return 1;
  // The log gets exactly the text that ResultMessage returns, followed by lineBreaks CR LF pairs.
  AppendLogText(box, ResultMessage(code), lineBreaks);
  return 0;
}

// detail is ignored for codes without a message of their own, because their string expects the
// code, so the code is passed in its place.
int ReportResultInBox(ResultCode code, int64_t detail) {
  if (code == 0) return 1;
  uint16_t id = ResultMessageId(code);
  // The box is captioned with the product-name string and shows the message filled with one
  // argument.
  ShowFormattedMessage(strings::kProductName, id,
                       {id == strings::kErrUnknown ? int64_t{code} : detail});
  return 0;
}

}  // namespace report
