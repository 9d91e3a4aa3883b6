// The surface type catalogue: the names of engine/surface_types.h as the display sees them (a
// primary type only in the display's format), the display text of a type, and the list of types
// that DirectDraw can really create, as the benchmark and MPEG dialogs show it and fill their
// combo boxes with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/surface_types.h"
#include "platform/abi/ddraw.h"
#include "report/result_codes.h"

namespace ui {
class EditBox;
class ListControl;
}  // namespace ui

namespace engine {

// Display texts in combo boxes hold at most 79 characters (a buffer of 80).
inline constexpr size_t kSurfaceDisplayBuffer = 80;

// Forgets the primary surface's pixel format; the next GetPrimaryPixelFormat reads it again. The
// engine calls it when it starts.
void ClearPrimaryFormatCache();
// The pixel format of the display's primary surface. It is read once through a probe primary
// surface of the DirectDraw object and kept until ClearPrimaryFormatCache, so a change of the
// display's colour depth shows only after a restart. False when it is not known and cannot be
// read (no object, the probe fails); *format (when given) gets it otherwise.
bool GetPrimaryPixelFormat(ddraw::IDirectDraw* directDraw, ddraw::DDPIXELFORMAT* format);

// The description of a named type. Off-screen surfaces are in video memory unless the
// NOVIDEOMEMORY switch is on; a primary type is accepted only with the current display format
// (read through the DirectDraw object) and never as a FourCC. False for a refused name; *desc is
// then left as it was.
bool ParseSurfaceTypeName(ddraw::IDirectDraw* directDraw, std::string_view name,
                          ddraw::DDSURFACEDESC* desc);

// The display text of a type, as combo boxes and the head of each result block show it:
// "Overlay, 16 bit, YUY2", "Offscreen, 16 bit, RGB, RRRRRGGGGGGBBBBB". A primary type shows the
// bit depth of the display format as last read by GetPrimaryPixelFormat. Descriptions that name
// no type give strings::kSurfaceKindUnknown ("unknown"). The text is cut to bufferSize - 1
// characters.
std::string SurfaceTypeDescription(const ddraw::DDSURFACEDESC& desc, size_t bufferSize);

// The testable types of a dialog: their descriptions in the order of the configuration keys.
// The block grows by exactly one entry for each type added, as the list stays short (the key
// names come from one block of 500 characters).
class SurfaceList {
 public:
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  bool Empty() const { return entries_.empty(); }
  const ddraw::DDSURFACEDESC& At(int32_t index) const {
    return entries_[static_cast<size_t>(index)];
  }
  std::span<const ddraw::DDSURFACEDESC> Entries() const { return entries_; }

  // Empties the list and gives its block back.
  void Reset();
  // Adds a description at the end. ERR_NOMEMORY when the block cannot grow; the list is then
  // unchanged.
  report::ResultCode Append(const ddraw::DDSURFACEDESC& desc);
  // Removes the entries for which unwanted is true; the others keep their order, and the block
  // shrinks to the new count.
  void RemoveIf(const std::function<bool(const ddraw::DDSURFACEDESC&)>& unwanted);

 private:
  std::vector<ddraw::DDSURFACEDESC> entries_;
};

// The error number a failed allocation leaves as the platform's last error
// (ERROR_NOT_ENOUGH_MEMORY); the DEBUG trace reports it.
inline constexpr report::ResultCode kAllocationLastError = 8;

// Builds the list afresh from the key names of a section of the configuration file, in file
// order: each name that parses and of which DirectDraw can create a surface now is listed (the
// surface is only a probe and is released at once). With the DEBUG switch every key is traced in
// the result log as "NAME: CREATE OK" or "NAME: CREATE FAILED". 0, or ERR_NOMEMORY when the list
// cannot grow (the types found until then stay listed).
report::ResultCode BuildSurfaceList(ddraw::IDirectDraw* directDraw, SurfaceList& list,
                                    std::string_view section, ui::EditBox* log);

// Empties the combo box and fills it with the display texts of the list's types in list order,
// then selects the first.
void FillSurfaceCombo(ui::ListControl* combo, const SurfaceList& list);

}  // namespace engine
