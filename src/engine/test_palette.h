// The test palette of palette displays: the colours the test pictures of the palette types are
// drawn with. A 256-colour display gets a 3-3-2 colour cube in the system palette entries 1 to
// 254, a 16-colour display 14 colours in the entries 1 to 14; a picture's pixel is the index of
// its system palette entry.
#pragma once

#include <cstdint>
#include <vector>

namespace engine {

// Palette entries as the system keeps them (0xFFBBGGRR: flags in the high byte): every colour
// with PC_NOCOLLAPSE, so that each takes a system palette entry of its own.
inline constexpr uint32_t kNoCollapse = 0x04000000u;

// The entries of the test palette of a display of paletteSize colours (from system entry 1 on);
// empty for sizes without one.
std::vector<uint32_t> TestPaletteEntries(int paletteSize);

}  // namespace engine
