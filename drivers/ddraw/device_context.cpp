// The device context of a surface: GDI's pixels, read and written as colours.
#include "ddraw/objects.h"
#include "ddraw/objects_internal.h"

namespace adapter {

using namespace ddraw;

// Gives CLR_INVALID when dcOut_ is unset, when a coordinate falls outside 0..width-1 or
// 0..height-1, or when anything throws. Otherwise it reads the raw pixel from the surface's
// current picture and converts it to a colour.
uint32_t DeviceContext::GetPixel(int x, int y) {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    if (!surface_->dcOut_ || x < 0 || y < 0 || x >= surface_->width_ || y >= surface_->height_) {
      return CLR_INVALID;
    }
    Image image = surface_->Picture();
    return ColourFromPixel(image, ReadPixel(image, x, y));
  } catch (...) {
    return CLR_INVALID;
  }
}

uint32_t DeviceContext::SetPixel(int x, int y, uint32_t colour) {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    if (!surface_->dcOut_ || x < 0 || y < 0 || x >= surface_->width_ || y >= surface_->height_) {
      return CLR_INVALID;
    }
    Image image = surface_->Picture();
    uint32_t pixel;
    int paletteSize = PaletteSizeOf(surface_->ddFormat_);
    // A top byte of 1 is read as PALETTEINDEX(i) only on palette surfaces. For example, 0x01000005
    // on an 8-bit surface writes index 5, and an index of 256 or more is refused. Any other colour
    // drops its top byte and goes through PixelFromColour.
    if ((colour >> 24) == 1 && paletteSize > 0) {
      // PALETTEINDEX(i): the index itself.
      uint32_t index = colour & 0xFFFFu;
      if (index >= static_cast<uint32_t>(paletteSize)) return CLR_INVALID;
      pixel = index;
    } else {
      pixel = PixelFromColour(image, colour & 0x00FFFFFFu);
    }
    WritePixel(image, x, y, pixel);
    // The result is the colour read back from the pixel actually written, not the colour that was
    // requested.
    return ColourFromPixel(image, pixel);
  } catch (...) {
    return CLR_INVALID;
  }
}

}  // namespace adapter
