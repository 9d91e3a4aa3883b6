/*
 * Turns configuration key names into surface descriptions, checks them against DirectDraw by
 * creating and releasing probe surfaces, and renders their display text. The primary's pixel
 * format is shared state: one function-local cache, filled by the first GetPrimaryPixelFormat that
 * has a DirectDraw object and read by the name parser and the description text, so
 * ClearPrimaryFormatCache must run before it is trusted for a new display. SurfaceList keeps the
 * descriptions that passed, grown one entry at a time.
 */
#include "engine/surface_catalogue.h"

#include <algorithm>
#include <array>
#include <new>
#include <stdexcept>
#include <utility>

#include "common/config_file.h"
#include "engine/test_engine.h"
#include "platform/paths.h"
#include "platform/string_ids.h"
#include "platform/strings.h"
#include "platform/text.h"
#include "platform/ui/ui.h"
#include "report/result_log.h"

namespace engine {

using ddraw::DDPIXELFORMAT;
using ddraw::DDSURFACEDESC;
using ddraw::DWORD;

namespace {

constexpr size_t kStringBuffer = 150;

// A dwSize of 0 marks the cache as empty; as a static it starts zero-initialised.
DDPIXELFORMAT& PrimaryFormatCache() {
  static DDPIXELFORMAT cache;
  return cache;
}

// Whether a palette or mask format is the display's: same flags, and for RGB or YUV displays the
// same bit count and masks. A display of any other format matches nothing.
bool IsPrimaryFormat(ddraw::IDirectDraw* directDraw, const DDPIXELFORMAT& format) {
  DDPIXELFORMAT primary;
  if (!GetPrimaryPixelFormat(directDraw, &primary)) return false;
  if (primary.dwFlags != format.dwFlags) return false;
  if ((primary.dwFlags & (ddraw::DDPF_RGB | ddraw::DDPF_YUV)) == 0) return false;
  return primary.dwRGBBitCount == format.dwRGBBitCount && primary.dwRBitMask == format.dwRBitMask &&
         primary.dwGBitMask == format.dwGBitMask && primary.dwBBitMask == format.dwBBitMask;
}

// "RGB" or "YUV" with the letters ordered by their masks, the largest first; equal masks keep
// their order.
std::string LettersByMask(const DDPIXELFORMAT& format) {
  struct Field {
    char letter;
    DWORD mask;
  };
  const char* letters = MaskLetters(format);
  std::array<Field, 3> fields = {{{letters[0], format.dwRBitMask},
                                  {letters[1], format.dwGBitMask},
                                  {letters[2], format.dwBBitMask}}};
  // Insertion sort: a field moves before another only when its mask is strictly larger.
  for (size_t i = 1; i < fields.size(); ++i) {
    for (size_t j = i; j > 0 && fields[j].mask > fields[j - 1].mask; --j)
      std::swap(fields[j], fields[j - 1]);
  }
  return {fields[0].letter, fields[1].letter, fields[2].letter};
}

// Creates a probe surface of a description; true with *surface set when DirectDraw could.
bool CreateProbe(ddraw::IDirectDraw* directDraw, const DDSURFACEDESC& desc,
                 ddraw::IDirectDrawSurface** surface) {
  *surface = nullptr;
  if (directDraw == nullptr) return false;
  DDSURFACEDESC request = desc;
  ddraw::IDirectDrawSurface* created = nullptr;
  if (directDraw->CreateSurface(&request, &created, nullptr) != ddraw::DD_OK || created == nullptr)
    return false;
  *surface = created;
  return true;
}

}  // namespace

void ClearPrimaryFormatCache() {
  // The zeroed format has dwSize 0, which GetPrimaryPixelFormat reads as not yet known.
  PrimaryFormatCache() = DDPIXELFORMAT{};
}

bool GetPrimaryPixelFormat(ddraw::IDirectDraw* directDraw, DDPIXELFORMAT* format) {
  DDPIXELFORMAT& cache = PrimaryFormatCache();
  if (cache.dwSize == 0) {
    DDSURFACEDESC desc;
    desc.dwSize = sizeof(DDSURFACEDESC);
    desc.dwFlags = ddraw::DDSD_CAPS;
    desc.ddsCaps.dwCaps = ddraw::DDSCAPS_PRIMARYSURFACE;
    ddraw::IDirectDrawSurface* primary = nullptr;
    if (CreateProbe(directDraw, desc, &primary)) {
      // DirectDraw reads dwSize to tell the structure's size, so it is set before GetPixelFormat
      // fills the cache.
      cache.dwSize = sizeof(DDPIXELFORMAT);
      // On failure the cache is zeroed again, so the next call probes anew instead of keeping a
      // half-read format.
      if (primary->GetPixelFormat(&cache) != ddraw::DD_OK) cache = DDPIXELFORMAT{};
      primary->Release();
    }
  }
  if (cache.dwSize == 0) return false;
  if (format != nullptr) *format = cache;
  return true;
}

bool ParseSurfaceTypeName(ddraw::IDirectDraw* directDraw, std::string_view name,
                          DDSURFACEDESC* desc) {
  DDSURFACEDESC result;
  if (desc == nullptr ||
      !ParseSurfaceTypeGrammar(name, EngineSwitches().noVideoMemory != 0, &result))
    return false;
  if (SurfaceKind(result) == ddraw::DDSCAPS_PRIMARYSURFACE) {
    // A primary type is the display itself: only in the display's format.
    if (!IsPrimaryFormat(directDraw, result.ddpfPixelFormat)) return false;
    // The primary is asked for by its caps alone; its format, already matched to the display's,
    // stays in the description for the text.
    result.dwFlags = ddraw::DDSD_CAPS;
  }
  *desc = result;
  return true;
}

std::string SurfaceTypeDescription(const DDSURFACEDESC& desc, size_t bufferSize) {
  namespace res = platform::resources;
  uint16_t kindText = 0;
  switch (SurfaceKind(desc)) {
    case ddraw::DDSCAPS_OFFSCREENPLAIN:
      kindText = strings::kSurfaceKindOffscreen;
      break;
    case ddraw::DDSCAPS_OVERLAY:
      kindText = strings::kSurfaceKindOverlay;
      break;
    case ddraw::DDSCAPS_PRIMARYSURFACE:
      kindText = strings::kSurfaceKindPrimary;
      break;
    default:
      break;
  }
  // A description that names no type, or has a kind other than the three, stays "unknown".
  if (!NamesSurfaceType(desc) || kindText == 0)
    return res::LoadString(strings::kSurfaceKindUnknown, std::min(bufferSize, kStringBuffer));

  std::string text = res::LoadString(kindText, kStringBuffer);
  DDPIXELFORMAT depthFormat = desc.ddpfPixelFormat;
  // A null object keeps this to the cached format, so building a description never creates a
  // probe; without a cached format the depth is that of an empty format.
  if (kindText == strings::kSurfaceKindPrimary && !GetPrimaryPixelFormat(nullptr, &depthFormat))
    depthFormat = DDPIXELFORMAT{};
  text += ", " + std::to_string(PixelFormatBitDepth(depthFormat)) + " bit, ";

  const DDPIXELFORMAT& format = desc.ddpfPixelFormat;
  // FourCC is tested before the palette flags, and the masks are used only when none of the three
  // is set.
  if ((format.dwFlags & ddraw::DDPF_FOURCC) != 0) {
    text += FourCCToText(format.dwFourCC);
  } else if ((format.dwFlags & ddraw::DDPF_PALETTEINDEXED8) != 0) {
    text += "Palette 8 bit";
  } else if ((format.dwFlags & ddraw::DDPF_PALETTEINDEXED4) != 0) {
    text += "Palette 4 bit";
  } else {
    text += LettersByMask(format) + ", " + MaskPattern(format);
  }
  return platform::FitToBuffer(text, bufferSize);
}

void SurfaceList::Reset() {
  // Swapping with an empty vector gives the block back, which clear alone would not.
  std::vector<DDSURFACEDESC>().swap(entries_);
}

void SurfaceList::RemoveIf(const std::function<bool(const DDSURFACEDESC&)>& unwanted) {
  std::erase_if(entries_, unwanted);
  try {
    // shrink_to_fit is only a request and may throw when the smaller block cannot be allocated.
    entries_.shrink_to_fit();
  } catch (...) {
    // The block stays as large as it was: the entries are right all the same.
  }
}

report::ResultCode SurfaceList::Append(const DDSURFACEDESC& desc) {
  try {
    // Reserving size + 1 makes a failure show here, with the list untouched, and asks for a block
    // of exactly one more entry.
    entries_.reserve(entries_.size() + 1);
  } catch (const std::bad_alloc&) {
    return report::ERR_NOMEMORY;
  } catch (const std::length_error&) {
    return report::ERR_NOMEMORY;
  }
  entries_.push_back(desc);  // fits the block: no allocation
  return 0;
}

report::ResultCode BuildSurfaceList(ddraw::IDirectDraw* directDraw, SurfaceList& list,
                                    std::string_view section, ui::EditBox* log) {
  // Reset first, so on ERR_NOMEMORY the list holds only types found in this call.
  list.Reset();
  const bool debug = EngineSwitches().debug != 0;
  for (const std::string& key : common::SectionKeys(section)) {
    if (debug) report::AppendLogText(log, key, 0);
    DDSURFACEDESC desc;
    ddraw::IDirectDrawSurface* probe = nullptr;
    if (!ParseSurfaceTypeName(directDraw, key, &desc) || !CreateProbe(directDraw, desc, &probe)) {
      if (debug) report::AppendLogText(log, ": CREATE FAILED", 1);
      continue;
    }
    if (debug) report::AppendLogText(log, ": CREATE OK", 1);
    const bool first = list.Empty();
    const report::ResultCode grown = list.Append(desc);
    if (grown != 0) {
      if (debug) {
        // first tells the allocation of a new block from the growth of one, for the trace only.
        report::AppendLogText(log, first ? ": GlobalAlloc Failed" : ": GlobalReAlloc Failed", 1);
        report::ReportResultToLog(log, kAllocationLastError, 1);
      }
      // The probe is released on the error path too; it only proved the type can be created.
      probe->Release();
      return grown;
    }
    probe->Release();
  }
  return 0;
}

void FillSurfaceCombo(ui::ListControl* combo, const SurfaceList& list) {
  if (combo == nullptr) return;
  combo->Clear();
  // An empty list leaves the box cleared with nothing selected.
  if (list.Empty()) return;
  for (const DDSURFACEDESC& desc : list.Entries())
    combo->Add(SurfaceTypeDescription(desc, kSurfaceDisplayBuffer));
  combo->Select(0);
}

}  // namespace engine
