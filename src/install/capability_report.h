// The DirectDraw capability report: which capability flags a created surface has and what the
// display driver reports (alignment, overlay stretch limits, video memory), written as indented
// lines into a result log. Each flag that is set gives one string-table line; clear flags give
// nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/abi/ddraw.h"

namespace ui {
class EditBox;
}

namespace install {

// The most spaces an indented line starts with.
inline constexpr int kMaxIndent = 40;

// Appends indent spaces (0 to kMaxIndent; values outside are clamped), the text of string id
// and lineBreaks line breaks.
void AppendIndentedString(ui::EditBox* log, int indent, uint16_t id, int lineBreaks);

// An indented line written only when bit is set in flags. 1 if it was written, else 0, so that
// the caller can put a value on the same line.
int AppendFlagString(ui::EditBox* log, int indent, ddraw::DWORD flags, ddraw::DWORD bit,
                     uint16_t id, int lineBreaks);

// "Surface Capabilities", one line (indent 4) per capability flag of desc.ddsCaps.dwCaps that is
// set, then a rule of "-".
void ReportSurfaceCaps(ui::EditBox* log, const ddraw::DDSURFACEDESC& desc);

// "DirectDraw Capabilities" with the driver's capability lines (indent 8, alignment values and
// the overlay stretch range on their lines), the video memory total and free, closing rules.
void ReportDriverCaps(ui::EditBox* log, const ddraw::DDCAPS& caps);

// The details of one surface type: its display text and a rule; a surface created from a copy
// of entry and the capabilities of the created surface (which include the flags DirectDraw
// added, such as the memory location or visibility); the capabilities of directDraw's driver;
// a closing rule of "=". A failing DirectDraw call is reported with its message and leaves out
// only the section that needs it. The surface is released before returning. Without a
// DirectDraw object nothing is written.
void ShowSurfaceDetails(ui::EditBox* log, ddraw::IDirectDraw* directDraw,
                        const ddraw::DDSURFACEDESC& entry, std::string_view displayText);

}  // namespace install
