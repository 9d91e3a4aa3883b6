#include "report/result_codes.h"

#include "platform/abi/ddraw_results.h"
#include "platform/strings.h"
#include "report/result_log.h"

namespace report {
namespace {

struct Entry {
  ResultCode code;
  uint16_t id;
};

using namespace ddraw;

// DirectDraw's codes take the ids 1100 to 1160 in the order of the published error list, then
// 1171 to 1201 for MAKE_DDHRESULT(560) to MAKE_DDHRESULT(590).
constexpr Entry kEntries[] = {
    {DDERR_ALREADYINITIALIZED, 1100},
    {DDERR_CANNOTATTACHSURFACE, 1101},
    {DDERR_CANNOTDETACHSURFACE, 1102},
    {DDERR_CURRENTLYNOTAVAIL, 1103},
    {DDERR_EXCEPTION, 1104},
    {DDERR_GENERIC, 1105},
    {DDERR_HEIGHTALIGN, 1106},
    {DDERR_INCOMPATIBLEPRIMARY, 1107},
    {DDERR_INVALIDCAPS, 1108},
    {DDERR_INVALIDCLIPLIST, 1109},
    {DDERR_INVALIDMODE, 1110},
    {DDERR_INVALIDOBJECT, 1111},
    {DDERR_INVALIDPARAMS, 1112},
    {DDERR_INVALIDPIXELFORMAT, 1113},
    {DDERR_INVALIDRECT, 1114},
    {DDERR_LOCKEDSURFACES, 1115},
    {DDERR_NO3D, 1116},
    {DDERR_NOALPHAHW, 1117},
    {DDERR_NOCLIPLIST, 1118},
    {DDERR_NOCOLORCONVHW, 1119},
    {DDERR_NOCOOPERATIVELEVELSET, 1120},
    {DDERR_NOCOLORKEY, 1121},
    {DDERR_NOCOLORKEYHW, 1122},
    {DDERR_NODIRECTDRAWSUPPORT, 1123},
    {DDERR_NOEXCLUSIVEMODE, 1124},
    {DDERR_NOFLIPHW, 1125},
    {DDERR_NOGDI, 1126},
    {DDERR_NOMIRRORHW, 1127},
    {DDERR_NOTFOUND, 1128},
    {DDERR_NOOVERLAYHW, 1129},
    {DDERR_NORASTEROPHW, 1130},
    {DDERR_NOROTATIONHW, 1131},
    {DDERR_NOSTRETCHHW, 1132},
    {DDERR_NOT4BITCOLOR, 1133},
    {DDERR_NOT4BITCOLORINDEX, 1134},
    {DDERR_NOT8BITCOLOR, 1135},
    {DDERR_NOTEXTUREHW, 1136},
    {DDERR_NOVSYNCHW, 1137},
    {DDERR_NOZBUFFERHW, 1138},
    {DDERR_NOZOVERLAYHW, 1139},
    {DDERR_OUTOFCAPS, 1140},
    {DDERR_OUTOFMEMORY, 1141},
    {DDERR_OUTOFVIDEOMEMORY, 1142},
    {DDERR_OVERLAYCANTCLIP, 1143},
    {DDERR_OVERLAYCOLORKEYONLYONEACTIVE, 1144},
    {DDERR_PALETTEBUSY, 1145},
    {DDERR_COLORKEYNOTSET, 1146},
    {DDERR_SURFACEALREADYATTACHED, 1147},
    {DDERR_SURFACEALREADYDEPENDENT, 1148},
    {DDERR_SURFACEBUSY, 1149},
    {DDERR_SURFACEISOBSCURED, 1150},
    {DDERR_SURFACELOST, 1151},
    {DDERR_SURFACENOTATTACHED, 1152},
    {DDERR_TOOBIGHEIGHT, 1153},
    {DDERR_TOOBIGSIZE, 1154},
    {DDERR_TOOBIGWIDTH, 1155},
    {DDERR_UNSUPPORTED, 1156},
    {DDERR_UNSUPPORTEDFORMAT, 1157},
    {DDERR_UNSUPPORTEDMASK, 1158},
    {DDERR_VERTICALBLANKINPROGRESS, 1159},
    {DDERR_WASSTILLDRAWING, 1160},
    {DDERR_XALIGN, 1171},
    {DDERR_INVALIDDIRECTDRAWGUID, 1172},
    {DDERR_DIRECTDRAWALREADYCREATED, 1173},
    {DDERR_NODIRECTDRAWHW, 1174},
    {DDERR_PRIMARYSURFACEALREADYEXISTS, 1175},
    {DDERR_NOEMULATION, 1176},
    {DDERR_REGIONTOOSMALL, 1177},
    {DDERR_CLIPPERISUSINGHWND, 1178},
    {DDERR_NOCLIPPERATTACHED, 1179},
    {DDERR_NOHWND, 1180},
    {DDERR_HWNDSUBCLASSED, 1181},
    {DDERR_HWNDALREADYSET, 1182},
    {DDERR_NOPALETTEATTACHED, 1183},
    {DDERR_NOPALETTEHW, 1184},
    {DDERR_BLTFASTCANTCLIP, 1185},
    {DDERR_NOBLTHW, 1186},
    {DDERR_NODDROPSHW, 1187},
    {DDERR_OVERLAYNOTVISIBLE, 1188},
    {DDERR_NOOVERLAYDEST, 1189},
    {DDERR_INVALIDPOSITION, 1190},
    {DDERR_NOTAOVERLAYSURFACE, 1191},
    {DDERR_EXCLUSIVEMODEALREADYSET, 1192},
    {DDERR_NOTFLIPPABLE, 1193},
    {DDERR_CANTDUPLICATE, 1194},
    {DDERR_NOTLOCKED, 1195},
    {DDERR_CANTCREATEDC, 1196},
    {DDERR_NODC, 1197},
    {DDERR_WRONGMODE, 1198},
    {DDERR_IMPLICITLYCREATED, 1199},
    {DDERR_NOTPALETTIZED, 1200},
    {DDERR_UNSUPPORTEDMODE, 1201},
    // The program's own codes. ERR_PICTUREMEMORY has no message of its own.
    {ERR_NOTIMPLEMENTED, 145},
    {ERR_USERBREAK, 411},
    {ERR_FILENOTFOUND, 406},
    {ERR_NOMEMORY, 143},
    {ERR_INITMEMORY, 140},
    {ERR_PRINT, 141},
    {ERR_WRITE, 142},
    {ERR_TESTWINDOW, 410},
    {ERR_FRAGMENTED, 408},
    {ERR_VXDOPEN, 414},
    {ERR_VXDSTART, 409},
    {ERR_TIMEOUT, 413},
    {ERR_NOENLARGE, 133},
};

}  // namespace

uint16_t ResultMessageId(ResultCode code) {
  if (code == 0) return kUnknownResultMessage;
  for (const Entry& entry : kEntries)
    if (entry.code == code) return entry.id;
  return kUnknownResultMessage;
}

int ReportResultToLog(ui::EditBox* box, ResultCode code, int lineBreaks) {
  if (code == 0) return 1;
  uint16_t id = ResultMessageId(code);
  if (id == kUnknownResultMessage) {
    std::string text =
        FormatMessageText(platform::resources::LoadString(id, 152), {int64_t{code}}, 152);
    AppendLogText(box, text, lineBreaks);
  } else {
    AppendLogString(box, id, lineBreaks);
  }
  return 0;
}

int ReportResultInBox(ResultCode code, int64_t detail) {
  if (code == 0) return 1;
  constexpr uint16_t kCaption = 138;  // "Vidprobe"
  uint16_t id = ResultMessageId(code);
  ShowFormattedMessage(kCaption, id, {id == kUnknownResultMessage ? int64_t{code} : detail});
  return 0;
}

}  // namespace report
