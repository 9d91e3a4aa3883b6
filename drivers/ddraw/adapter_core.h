// Inside the emulated display adapter: the running adapter (screen, video memory, overlay
// hardware, palette) and the DirectDraw objects that use it. Every object and the adapter are
// guarded by one process-wide lock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ddraw/adapter_profile.h"
#include "ddraw/pixels.h"
#include "ddraw/video_heap.h"
#include "platform/abi/ddraw.h"

namespace adapter {

class Surface;
class Palette;
class Clipper;

// The adapter as one profile started it.
class Adapter {
 public:
  // Starts the adapter with a screen of width x height (the profile's or the platform's) and
  // video memory of videoMemory bytes; the framebuffer is the heap's first block.
  Adapter(Profile profile, int width, int height, uint32_t videoMemory);
  ~Adapter();
  Adapter(const Adapter&) = delete;
  Adapter& operator=(const Adapter&) = delete;

  const Profile& profile() const { return profile_; }
  int width() const { return width_; }
  int height() const { return height_; }
  int pitch() const { return pitch_; }
  uint8_t* framebuffer() { return framebuffer_; }
  uint32_t framebufferBytes() const { return framebufferBytes_; }
  const PixelFormat& displayFormat() const { return displayFormat_; }
  VideoHeap& heap() { return heap_; }

  // The screen as a picture (with the hardware palette in palette modes).
  Image ScreenImage();
  // The hardware palette, 16 or 256 entries 0x00BBGGRR (empty outside palette modes).
  std::vector<uint32_t>& hardwarePalette() { return palette_; }
  // The palette attached to the primary surface (it keeps a reference), or null.
  Palette* screenPalette() const { return screenPalette_; }
  void AttachScreenPalette(Palette* palette);

  // Modelled timing: a call that did work costs the profile's Overhead microseconds plus bytes
  // over its Bandwidth (bytes per microsecond, rounded down) on the virtual clock. Nothing with
  // real timing.
  void Charge(uint64_t bytes);

  ScaleFilter Filter() const;
  uint32_t filterMode() const { return filterMode_; }
  void setFilterMode(uint32_t mode) { filterMode_ = mode; }

  // Palette modes: whether the system's static colours are reserved (SYSPAL_STATIC, 1) or only
  // black and white (SYSPAL_NOSTATIC, 2), and the indexes a logical palette cannot take.
  int systemPaletteUse = 1;
  std::vector<int> ReservedPaletteIndexes() const;

  // The live objects, so that pointers handed in can be checked.
  std::vector<Surface*> surfaces;
  std::vector<Clipper*> clippers;
  std::vector<Palette*> palettes;
  int primaries = 0;  // live primary surface objects
  // Shown overlays in the order they were shown (the last on top).
  std::vector<Surface*> shownOverlays;

  template <typename T>
  static bool Contains(const std::vector<T*>& list, const void* object) {
    for (T* item : list) {
      if (static_cast<const void*>(item) == object) return true;
    }
    return false;
  }
  template <typename T>
  static void Remove(std::vector<T*>& list, const T* object) {
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (*it == object) {
        list.erase(it);
        return;
      }
    }
  }

 private:
  Profile profile_;
  int width_;
  int height_;
  PixelFormat displayFormat_;
  int pitch_ = 0;
  VideoHeap heap_;
  uint8_t* framebuffer_ = nullptr;
  uint32_t framebufferBytes_ = 0;
  std::vector<uint32_t> palette_;
  Palette* screenPalette_ = nullptr;
  uint32_t filterMode_ = 0;
};

// The lock that guards the adapter and every object: the display services' lock, so that the
// platform's window changes and the adapter's drawing are one step for other threads.
std::recursive_mutex& AdapterLock();

// The running adapter, started (or restarted, when it is idle and the selection has changed)
// as needed. Null when the profile cannot be used; *failure then holds the DirectDraw code.
// With refresh false a running adapter is returned as it is.
std::shared_ptr<Adapter> CurrentAdapter(bool refresh, ddraw::HRESULT* failure);

// The default hardware palettes: the 16 colours of a 4-bit display, and for 8 bits the 20
// static colours at 0-9 and 246-255 with a 6x6x6 colour cube and a grey ramp between.
std::vector<uint32_t> DefaultPalette(int entries);

// Counts a change of what the screen shows (the framebuffer, an overlay, the palette) with the
// platform, for the backends that mirror the screen.
void NoteScreenChange();

// The DirectDraw object of the adapter.
ddraw::IDirectDraw* NewDirectDraw(std::shared_ptr<Adapter> adapter);

}  // namespace adapter
