// DirectDraw result codes, with their published numeric values: HRESULTs of the DirectDraw
// facility (0x876) built as MAKE_DDHRESULT(code) = 0x88760000 | code, plus the four generic
// HRESULTs that DirectDraw reuses.
#pragma once

#include <cstdint>

namespace ddraw {

using HRESULT = int32_t;

// Builds a DirectDraw result by ORing the code into the low bits of 0x88760000, with no masking,
// so a code is expected to stay below 0x10000. Any larger code would also set bits of the facility
// part. For example, MakeDdHresult(5) gives 0x88760005. That value has bit 31 set, so as an
// int32_t it is negative.
constexpr HRESULT MakeDdHresult(uint32_t code) {
  return static_cast<HRESULT>(0x88760000u | code);
}

// Success is zero. Every other constant below has bit 31 set and is therefore negative, so a check
// for a result below zero separates all of them from DD_OK.
inline constexpr HRESULT DD_OK = 0;
// The generic results that four DDERR_ names below alias. A comparison against E_FAIL also matches
// DDERR_GENERIC. Because the aliases share values, a switch cannot list both names of a pair as
// cases without a duplicate case value.
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);

// The codes are sparse decimal numbers, not a consecutive run. Each one is ORed in as decimal, so
// 10 becomes 0x8876000A and not 0x88760010.
inline constexpr HRESULT DDERR_ALREADYINITIALIZED = MakeDdHresult(5);
inline constexpr HRESULT DDERR_CANNOTATTACHSURFACE = MakeDdHresult(10);
inline constexpr HRESULT DDERR_CANNOTDETACHSURFACE = MakeDdHresult(20);
inline constexpr HRESULT DDERR_CURRENTLYNOTAVAIL = MakeDdHresult(40);
inline constexpr HRESULT DDERR_EXCEPTION = MakeDdHresult(55);
// Same value as E_FAIL, not a DirectDraw-facility code. A caller that tests for the 0x8876
// facility in the high word will not see this as a DirectDraw error.
inline constexpr HRESULT DDERR_GENERIC = E_FAIL;
inline constexpr HRESULT DDERR_HEIGHTALIGN = MakeDdHresult(90);
inline constexpr HRESULT DDERR_INCOMPATIBLEPRIMARY = MakeDdHresult(95);
inline constexpr HRESULT DDERR_INVALIDCAPS = MakeDdHresult(100);
inline constexpr HRESULT DDERR_INVALIDCLIPLIST = MakeDdHresult(110);
inline constexpr HRESULT DDERR_INVALIDMODE = MakeDdHresult(120);
inline constexpr HRESULT DDERR_INVALIDOBJECT = MakeDdHresult(130);
// Equal to E_INVALIDARG, 0x80070057, so it carries the generic facility rather than 0x876.
inline constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
inline constexpr HRESULT DDERR_INVALIDPIXELFORMAT = MakeDdHresult(145);
inline constexpr HRESULT DDERR_INVALIDRECT = MakeDdHresult(150);
inline constexpr HRESULT DDERR_LOCKEDSURFACES = MakeDdHresult(160);
inline constexpr HRESULT DDERR_NO3D = MakeDdHresult(170);
inline constexpr HRESULT DDERR_NOALPHAHW = MakeDdHresult(180);
inline constexpr HRESULT DDERR_NOCLIPLIST = MakeDdHresult(205);
inline constexpr HRESULT DDERR_NOCOLORCONVHW = MakeDdHresult(210);
inline constexpr HRESULT DDERR_NOCOOPERATIVELEVELSET = MakeDdHresult(212);
inline constexpr HRESULT DDERR_NOCOLORKEY = MakeDdHresult(215);
inline constexpr HRESULT DDERR_NOCOLORKEYHW = MakeDdHresult(220);
inline constexpr HRESULT DDERR_NODIRECTDRAWSUPPORT = MakeDdHresult(222);
inline constexpr HRESULT DDERR_NOEXCLUSIVEMODE = MakeDdHresult(225);
inline constexpr HRESULT DDERR_NOFLIPHW = MakeDdHresult(230);
inline constexpr HRESULT DDERR_NOGDI = MakeDdHresult(240);
inline constexpr HRESULT DDERR_NOMIRRORHW = MakeDdHresult(250);
// Code 255 gives 0x887600FF, the largest code that still fits in the low byte.
inline constexpr HRESULT DDERR_NOTFOUND = MakeDdHresult(255);
inline constexpr HRESULT DDERR_NOOVERLAYHW = MakeDdHresult(260);
inline constexpr HRESULT DDERR_NORASTEROPHW = MakeDdHresult(280);
inline constexpr HRESULT DDERR_NOROTATIONHW = MakeDdHresult(290);
inline constexpr HRESULT DDERR_NOSTRETCHHW = MakeDdHresult(310);
inline constexpr HRESULT DDERR_NOT4BITCOLOR = MakeDdHresult(316);
inline constexpr HRESULT DDERR_NOT4BITCOLORINDEX = MakeDdHresult(317);
inline constexpr HRESULT DDERR_NOT8BITCOLOR = MakeDdHresult(320);
inline constexpr HRESULT DDERR_NOTEXTUREHW = MakeDdHresult(330);
inline constexpr HRESULT DDERR_NOVSYNCHW = MakeDdHresult(335);
inline constexpr HRESULT DDERR_NOZBUFFERHW = MakeDdHresult(340);
inline constexpr HRESULT DDERR_NOZOVERLAYHW = MakeDdHresult(350);
inline constexpr HRESULT DDERR_OUTOFCAPS = MakeDdHresult(360);
// Equal to E_OUTOFMEMORY. DDERR_OUTOFVIDEOMEMORY below is a separate facility code, so the two
// kinds of memory shortage can be told apart.
inline constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;
inline constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = MakeDdHresult(380);
inline constexpr HRESULT DDERR_OVERLAYCANTCLIP = MakeDdHresult(382);
inline constexpr HRESULT DDERR_OVERLAYCOLORKEYONLYONEACTIVE = MakeDdHresult(384);
inline constexpr HRESULT DDERR_PALETTEBUSY = MakeDdHresult(387);
inline constexpr HRESULT DDERR_COLORKEYNOTSET = MakeDdHresult(400);
inline constexpr HRESULT DDERR_SURFACEALREADYATTACHED = MakeDdHresult(410);
inline constexpr HRESULT DDERR_SURFACEALREADYDEPENDENT = MakeDdHresult(420);
inline constexpr HRESULT DDERR_SURFACEBUSY = MakeDdHresult(430);
inline constexpr HRESULT DDERR_CANTLOCKSURFACE = MakeDdHresult(435);
inline constexpr HRESULT DDERR_SURFACEISOBSCURED = MakeDdHresult(440);
inline constexpr HRESULT DDERR_SURFACELOST = MakeDdHresult(450);
inline constexpr HRESULT DDERR_SURFACENOTATTACHED = MakeDdHresult(460);
inline constexpr HRESULT DDERR_TOOBIGHEIGHT = MakeDdHresult(470);
inline constexpr HRESULT DDERR_TOOBIGSIZE = MakeDdHresult(480);
inline constexpr HRESULT DDERR_TOOBIGWIDTH = MakeDdHresult(490);
// Equal to E_NOTIMPL, so an unimplemented call and an unsupported request give the same result.
inline constexpr HRESULT DDERR_UNSUPPORTED = E_NOTIMPL;
inline constexpr HRESULT DDERR_UNSUPPORTEDFORMAT = MakeDdHresult(510);
inline constexpr HRESULT DDERR_UNSUPPORTEDMASK = MakeDdHresult(520);
inline constexpr HRESULT DDERR_VERTICALBLANKINPROGRESS = MakeDdHresult(537);
inline constexpr HRESULT DDERR_WASSTILLDRAWING = MakeDdHresult(540);
inline constexpr HRESULT DDERR_XALIGN = MakeDdHresult(560);
// From here to the end the codes run consecutively from 561 to 590, thirty constants with one
// number each.
inline constexpr HRESULT DDERR_INVALIDDIRECTDRAWGUID = MakeDdHresult(561);
inline constexpr HRESULT DDERR_DIRECTDRAWALREADYCREATED = MakeDdHresult(562);
inline constexpr HRESULT DDERR_NODIRECTDRAWHW = MakeDdHresult(563);
inline constexpr HRESULT DDERR_PRIMARYSURFACEALREADYEXISTS = MakeDdHresult(564);
inline constexpr HRESULT DDERR_NOEMULATION = MakeDdHresult(565);
inline constexpr HRESULT DDERR_REGIONTOOSMALL = MakeDdHresult(566);
inline constexpr HRESULT DDERR_CLIPPERISUSINGHWND = MakeDdHresult(567);
inline constexpr HRESULT DDERR_NOCLIPPERATTACHED = MakeDdHresult(568);
inline constexpr HRESULT DDERR_NOHWND = MakeDdHresult(569);
inline constexpr HRESULT DDERR_HWNDSUBCLASSED = MakeDdHresult(570);
inline constexpr HRESULT DDERR_HWNDALREADYSET = MakeDdHresult(571);
inline constexpr HRESULT DDERR_NOPALETTEATTACHED = MakeDdHresult(572);
inline constexpr HRESULT DDERR_NOPALETTEHW = MakeDdHresult(573);
inline constexpr HRESULT DDERR_BLTFASTCANTCLIP = MakeDdHresult(574);
inline constexpr HRESULT DDERR_NOBLTHW = MakeDdHresult(575);
inline constexpr HRESULT DDERR_NODDROPSHW = MakeDdHresult(576);
inline constexpr HRESULT DDERR_OVERLAYNOTVISIBLE = MakeDdHresult(577);
inline constexpr HRESULT DDERR_NOOVERLAYDEST = MakeDdHresult(578);
inline constexpr HRESULT DDERR_INVALIDPOSITION = MakeDdHresult(579);
inline constexpr HRESULT DDERR_NOTAOVERLAYSURFACE = MakeDdHresult(580);
inline constexpr HRESULT DDERR_EXCLUSIVEMODEALREADYSET = MakeDdHresult(581);
inline constexpr HRESULT DDERR_NOTFLIPPABLE = MakeDdHresult(582);
inline constexpr HRESULT DDERR_CANTDUPLICATE = MakeDdHresult(583);
inline constexpr HRESULT DDERR_NOTLOCKED = MakeDdHresult(584);
inline constexpr HRESULT DDERR_CANTCREATEDC = MakeDdHresult(585);
inline constexpr HRESULT DDERR_NODC = MakeDdHresult(586);
inline constexpr HRESULT DDERR_WRONGMODE = MakeDdHresult(587);
inline constexpr HRESULT DDERR_IMPLICITLYCREATED = MakeDdHresult(588);
inline constexpr HRESULT DDERR_NOTPALETTIZED = MakeDdHresult(589);
// The largest code in the table: 590 is 0x24E, so the result is 0x8876024E.
inline constexpr HRESULT DDERR_UNSUPPORTEDMODE = MakeDdHresult(590);

}  // namespace ddraw
