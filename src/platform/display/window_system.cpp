// The test screen's windows: their classes, their order on the screen, what of each can be seen,
// and the painting of what a change uncovers, into the framebuffer of the display device.
// Uncovered parts have their background erased at once (as the window system does while it moves
// windows) and wait for the paint procedure until the window is updated.
#include "platform/window_system.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include "platform/display/hooks.h"
#include "platform/display/region.h"
#include "platform/paths.h"

namespace platform {

namespace {

using display::DeviceHook;

// One window on the test screen; rect is in screen coordinates, and classIndex indexes
// Screen::classes, kept valid by UnregisterWindowClass.
struct Window {
  HWND handle = 0;
  size_t classIndex = 0;
  std::string title;
  RECT rect{};
  // A hidden window gets an empty visible region from Relayout.
  bool shown = false;
  bool topmost = false;
  HWND owner = 0;
  Region visible;    // screen coordinates, as last laid out
  // Always within visible, as Relayout trims it to the visible part on every layout.
  Region unpainted;  // screen coordinates: erased, waiting for the paint procedure
};

// The window system's state; the vectors and nextHandle are used under DisplayLock, the atomics
// also without it by the change counting and the observer.
struct Screen {
  std::vector<WindowClass> classes;
  // All topmost windows sit above the rest, because new or moved ordinary windows are inserted
  // before the first topmost one.
  std::vector<std::unique_ptr<Window>> windows;  // bottom to top
  HWND nextHandle = 0x7F000001;                  // apart from the dialogs' handles
  // Grows with every screen change, held or not; ScreenChangeCount reads it.
  std::atomic<uint64_t> changes{0};
  std::atomic<void (*)()> observer{nullptr};
  std::atomic<int> holds{0};  // ScreenChangeHold objects alive
};

Screen& S() {
  static Screen* screen = new Screen;  // outlives the objects released at exit
  return *screen;
}

// Linear search; nullptr for an unknown handle.
Window* Find(HWND handle) {
  for (auto& w : S().windows) {
    if (w->handle == handle) return w.get();
  }
  return nullptr;
}

// Returns the list's size when the window is not in it.
size_t IndexOf(const Window* window) {
  auto& list = S().windows;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].get() == window) return i;
  }
  return list.size();
}

// Class names compare without regard to letter case; -1 when there is no such class.
int FindClass(std::string_view name) {
  auto& classes = S().classes;
  for (size_t i = 0; i < classes.size(); ++i) {
    if (EqualsIgnoreCase(classes[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

VidprobeRect ToDevice(const RECT& r) {
  return {r.left, r.top, r.right, r.bottom};
}

std::vector<VidprobeRect> ToDevice(const std::vector<RECT>& rects) {
  std::vector<VidprobeRect> out;
  out.reserve(rects.size());
  for (const RECT& r : rects) out.push_back(ToDevice(r));
  return out;
}

// The screen as the device runs it now, without starting a display: windows are no reason to.
// Without a screen the windows are laid out on an unbounded plane.
bool RunningScreen(RECT* rect) {
  int32_t width = 0, height = 0;
  if (DeviceHook(&DisplayDevice::screenSize)(&width, &height)) {
    *rect = {0, 0, width, height};
    return true;
  }
  *rect = {-(1 << 24), -(1 << 24), 1 << 24, 1 << 24};
  return false;
}

// An empty region sends nothing to the device.
void FillScreen(const Region& region, uint32_t colour) {
  if (region.Empty()) return;
  const std::vector<VidprobeRect> rects = ToDevice(region.Rects());
  DeviceHook (&DisplayDevice::fillRects)(rects.data(), rects.size(), colour);
}

// The painter of one window's paint request: draws into the framebuffer through a clip region.
class ScreenPainter final : public WindowPainter {
 public:
  // origin_ is the window's top-left in screen coordinates; the paint procedure's coordinates are
  // relative to it.
  ScreenPainter(const Window& w, Region clip)
      : origin_{w.rect.left, w.rect.top}, clip_(std::move(clip)) {}

  // The clip's bounding box in window coordinates, e.g. clip extents (110,60)-(150,90) in a window
  // at (100,50) give (10,10)-(50,40).
  RECT Area() const override {
    RECT e = clip_.Extents();
    return {e.left - origin_.x, e.top - origin_.y, e.right - origin_.x, e.bottom - origin_.y};
  }

  void FillRect(const RECT& rect, uint32_t colour) override {
    Region part(ToScreen(rect));
    part.Intersect(clip_);
    FillScreen(part, colour);
  }

  void StretchMonoBitmap(const MonoBitmap& bitmap, const RECT& source, const RECT& dest) override {
    // A bitmap whose pixel list does not match width times height draws nothing.
    if (bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.black.size() != static_cast<size_t>(bitmap.width) * bitmap.height)
      return;
    const int dw = dest.right - dest.left;
    const int dh = dest.bottom - dest.top;
    // Destinations wider or higher than 16384 are refused, as with scan-out.
    if (dw <= 0 || dh <= 0 || dw > 16384 || dh > 16384) return;
    Region part(ToScreen(dest));
    part.Intersect(clip_);
    if (part.Empty()) return;
    // The bitmap's pixels are copied into bytes for the device call.
    const std::vector<uint8_t> black(bitmap.black.begin(), bitmap.black.end());
    const std::vector<VidprobeRect> clip = ToDevice(part.Rects());
    const VidprobeRect from = ToDevice(source);
    // The destination goes unclipped so the stretch is worked out over the whole rectangle;
    // clipping comes only from the clip rectangles.
    const VidprobeRect to = ToDevice(ToScreen(dest));
    DeviceHook (&DisplayDevice::drawMonoBitmap)(black.data(), bitmap.width, bitmap.height, &from,
                                                &to, clip.data(), clip.size());
  }

 private:
  RECT ToScreen(const RECT& r) const {
    return {r.left + origin_.x, r.top + origin_.y, r.right + origin_.x, r.bottom + origin_.y};
  }
  struct {
    int x, y;
  } origin_;
  Region clip_;
};

// Works out what of each window can be seen after a change, erases the background of what was
// uncovered and remembers it for the paint procedure.
void Relayout(bool repaintAll = false) {
  Screen& s = S();
  RECT screenRect;
  RunningScreen(&screenRect);
  Region covered;
  const Region screen(screenRect);
  // From the top window down: each shown window sees its rectangle within the screen, minus what
  // the windows above it cover.
  for (auto it = s.windows.rbegin(); it != s.windows.rend(); ++it) {
    Window& w = **it;
    Region visible;
    if (w.shown) {
      visible = Region(w.rect);
      visible.Intersect(screen);
      visible.Subtract(covered);
      // covered takes the whole rectangle, not just its part on the screen; what lies off the
      // screen hides nothing that is visible.
      covered.Unite(Region(w.rect));
    }
    // Exposed is what is visible now but was not at the last layout, or all of it with repaintAll;
    // a window raised from under another exposes the part that was covered.
    Region exposed(visible);
    if (!repaintAll) exposed.Subtract(w.visible);
    w.visible = visible;
    // Parts that can no longer be seen need no painting, so they leave the unpainted region.
    w.unpainted.Intersect(visible);
    if (exposed.Empty()) continue;
    const WindowClass& c = s.classes[w.classIndex];
    // A class with kNoBackground leaves exposed parts as they were on screen, but they are still
    // queued for painting.
    if (c.background != kNoBackground) FillScreen(exposed, c.background);
    w.unpainted.Unite(exposed);
  }
}

// The whole window becomes new (a move or a resize of a class that redraws on both).
void Invalidate(Window& w) {
  // With its old visible region cleared, the next Relayout counts the whole visible window as
  // exposed and erases it.
  w.visible = Region();
}

}  // namespace

void NoteScreenChange() {
  S().changes.fetch_add(1);
  // While any hold is alive the observer is not called here; the last ScreenChangeHold to end
  // tells it instead.
  if (S().holds.load() > 0) return;
  if (auto observer = S().observer.load()) observer();
}

bool ScreenChangesHeld() {
  return S().holds.load() > 0;
}

// Remembers the count so its destructor can tell whether anything changed meanwhile.
ScreenChangeHold::ScreenChangeHold() : changesBefore_(S().changes.load()) {
  S().holds.fetch_add(1);
}

ScreenChangeHold::~ScreenChangeHold() {
  // Only the hold that brings the number of holds to 0 tells the observer, and only when the
  // change count differs from what that hold saw at its start.
  if (S().holds.fetch_sub(1) != 1 || S().changes.load() == changesBefore_) return;
  if (auto observer = S().observer.load()) observer();
}

bool RegisterWindowClass(const WindowClass& windowClass) {
  try {
    std::lock_guard<std::recursive_mutex> lock(DisplayLock());
    // An empty name, or one already registered in any letter case, is refused.
    if (windowClass.name.empty() || FindClass(windowClass.name) >= 0) return false;
    S().classes.push_back(windowClass);
    return true;
  } catch (...) {
    return false;
  }
}

bool UnregisterWindowClass(std::string_view name) {
  try {
    std::lock_guard<std::recursive_mutex> lock(DisplayLock());
    int index = FindClass(name);
    if (index < 0) return false;
    for (auto& w : S().windows) {
      // A class still used by any window stays registered.
      if (w->classIndex == static_cast<size_t>(index)) return false;
    }
    S().classes.erase(S().classes.begin() + index);
    for (auto& w : S().windows) {
      // Erasing shifts the later classes down by one, so the windows' indexes are moved down with
      // them.
      if (w->classIndex > static_cast<size_t>(index)) --w->classIndex;
    }
    return true;
  } catch (...) {
    return false;
  }
}

HWND CreateScreenWindow(std::string_view className, std::string_view title, uint32_t style, int x,
                        int y, int width, int height, HWND owner) {
  try {
    std::lock_guard<std::recursive_mutex> lock(DisplayLock());
    int index = FindClass(className);
    if (index < 0 || width < 0 || height < 0) return 0;
    // CW_USEDEFAULT in x places the window at (0,0), whatever y was.
    if (x == CW_USEDEFAULT) x = y = 0;
    auto w = std::make_unique<Window>();
    // Handles count upward and are not reused.
    w->handle = S().nextHandle++;
    w->classIndex = static_cast<size_t>(index);
    w->title = std::string(title);
    w->rect = {x, y, x + width, y + height};
    w->owner = owner;
    w->shown = (style & WS_VISIBLE) != 0;
    HWND handle = w->handle;
    // New windows go on top of the windows that are not topmost.
    auto& list = S().windows;
    // Inserting before the first topmost window puts it at the top of the ordinary windows, or at
    // the very top when none is topmost.
    auto at = std::find_if(list.begin(), list.end(), [](auto& o) { return o->topmost; });
    list.insert(at, std::move(w));
    // A hidden window changes nothing on screen, so there is no layout and no notice.
    if ((style & WS_VISIBLE) != 0) {
      Relayout();
      NoteScreenChange();
    }
    return handle;
  } catch (...) {
    return 0;
  }
}

bool DestroyScreenWindow(HWND window) {
  try {
    std::lock_guard<std::recursive_mutex> lock(DisplayLock());
    Window* w = Find(window);
    if (w == nullptr) return false;
    // Read before erase, which destroys the Window.
    bool shown = w->shown;
    S().windows.erase(S().windows.begin() + static_cast<ptrdiff_t>(IndexOf(w)));
    if (shown) {
      Relayout();
      NoteScreenChange();
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool IsScreenWindow(HWND window) {
  std::lock_guard<std::recursive_mutex> lock(DisplayLock());
  return Find(window) != nullptr;
}

bool SetScreenWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height,
                        uint32_t flags) {
  try {
    std::lock_guard<std::recursive_mutex> lock(DisplayLock());
    Window* w = Find(window);
    if (w == nullptr) return false;
    RECT r = w->rect;
    // Without SWP_NOMOVE the window moves to (x,y) and keeps its old size.
    if (!(flags & SWP_NOMOVE)) {
      r = {x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
    }
    if (!(flags & SWP_NOSIZE)) {
      // A negative size fails before anything is changed.
      if (width < 0 || height < 0) return false;
      r.right = r.left + width;
      r.bottom = r.top + height;
    }
    // Any change of position or size makes the whole window new, so the Relayout below erases and
    // queues all of it.
    if (r.left != w->rect.left || r.top != w->rect.top || r.right != w->rect.right ||
        r.bottom != w->rect.bottom) {
      w->rect = r;
      Invalidate(*w);
    }
    if (!(flags & SWP_NOZORDER)) {
      auto& list = S().windows;
      const size_t from = IndexOf(w);
      // Only the pointer moves; the Window stays where it is, so w remains valid for the flags
      // below.
      std::unique_ptr<Window> moving = std::move(list[from]);
      list.erase(list.begin() + static_cast<ptrdiff_t>(from));
      const bool special = insertAfter == HWND_TOP || insertAfter == HWND_BOTTOM ||
                           insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST;
      if (insertAfter == HWND_TOPMOST) moving->topmost = true;
      if (insertAfter == HWND_NOTOPMOST) moving->topmost = false;
      // Find runs while the window is out of the list, so insertAfter naming the window itself, or
      // an unknown handle, yields nullptr and the default placement.
      Window* above = special ? nullptr : Find(insertAfter);
      size_t at;
      // HWND_BOTTOM puts it under every window but leaves its topmost flag as it was.
      if (insertAfter == HWND_BOTTOM) {
        at = 0;
      } else if (above != nullptr) {
        // Just behind that window, in its band.
        moving->topmost = above->topmost;
        // Inserting at the other window's index puts this one just below it, since the list runs
        // bottom to top.
        at = IndexOf(above);
      } else if (moving->topmost) {
        // A topmost window, by HWND_TOPMOST or already so, goes to the very top.
        at = list.size();
      } else {
        // The top of the windows that are not topmost.
        at = static_cast<size_t>(
            std::find_if(list.begin(), list.end(), [](auto& o) { return o->topmost; }) -
            list.begin());
      }
      list.insert(list.begin() + static_cast<ptrdiff_t>(at), std::move(moving));
    }
    if (flags & SWP_SHOWWINDOW) w->shown = true;
    if (flags & SWP_HIDEWINDOW) w->shown = false;
    // Layout and notice happen on every successful call, even when nothing changed.
    Relayout();
    NoteScreenChange();
    return true;
  } catch (...) {
    return false;
  }
}

bool ShowScreenWindow(HWND window, bool show) {
  // With SWP_NOZORDER, SWP_NOMOVE and SWP_NOSIZE the HWND_TOP argument and the zero geometry are
  // ignored.
  return SetScreenWindowPos(
      window, HWND_TOP, 0, 0, 0, 0,
      SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

bool UpdateScreenWindow(HWND window) {
  try {
    std::lock_guard<std::recursive_mutex> lock(DisplayLock());
    Window* w = Find(window);
    if (w == nullptr) return false;
    // Nothing queued is still success.
    if (w->unpainted.Empty()) return true;
    Region clip = w->unpainted;
    // Cleared before the paint procedure runs, so parts that its own window changes expose are
    // queued afresh rather than lost.
    w->unpainted = Region();
    PaintProc paint = S().classes[w->classIndex].paint;
    RECT screen;
    // Without a paint procedure or a running screen the queued parts are dropped unpainted and no
    // change is noted.
    if (paint != nullptr && RunningScreen(&screen)) {
      ScreenPainter painter(*w, clip);
      paint(window, painter);
      NoteScreenChange();
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool GetScreenWindowRect(HWND window, RECT* rect) {
  std::lock_guard<std::recursive_mutex> lock(DisplayLock());
  Window* w = Find(window);
  if (w == nullptr || rect == nullptr) return false;
  *rect = w->rect;
  return true;
}

std::vector<RECT> VisibleScreenRects(HWND window) {
  try {
    std::lock_guard<std::recursive_mutex> lock(DisplayLock());
    Window* w = Find(window);
    if (w == nullptr) return {};
    // Laid out afresh: the screen may have changed size since the last change of the windows.
    Relayout();
    return w->visible.Rects();
  } catch (...) {
    return {};
  }
}

std::vector<ScreenWindowInfo> ShownScreenWindows() {
  try {
    std::lock_guard<std::recursive_mutex> lock(DisplayLock());
    std::vector<ScreenWindowInfo> shown;
    for (auto& w : S().windows) {
      // Listed in screen order, bottom to top.
      if (w->shown) shown.push_back({w->handle, w->rect, w->topmost, w->title});
    }
    return shown;
  } catch (...) {
    return {};
  }
}

// The largest scan-out picture, each way.
constexpr int64_t kMaxScanOut = 16384;

std::vector<uint32_t> ScreenScanOut(const RECT& rect) {
  try {
    // 64-bit differences cannot overflow for any pair of 32-bit coordinates.
    const int64_t wide = int64_t{rect.right} - rect.left;
    const int64_t high = int64_t{rect.bottom} - rect.top;
    if (wide <= 0 || high <= 0 || wide > kMaxScanOut || high > kMaxScanOut) return {};
    std::lock_guard<std::recursive_mutex> lock(DisplayLock());
    // One value per pixel, at most 16384 × 16384 of them.
    std::vector<uint32_t> picture(static_cast<size_t>(wide * high));
    const VidprobeRect at = ToDevice(rect);
    // Empty when the device cannot scan out, as with the dummy.
    if (!DeviceHook(&DisplayDevice::scanOut)(&at, picture.data())) return {};
    return picture;
  } catch (...) {
    return {};
  }
}

uint64_t ScreenChangeCount() {
  return S().changes.load();
}

void SetScreenChangeObserver(void (*observer)()) {
  // Stored without DisplayLock; the observer is called on whichever thread notes a change or ends
  // the last hold.
  S().observer.store(observer);
}

int DisplayPaletteSize() {
  std::lock_guard<std::recursive_mutex> lock(DisplayLock());
  VidprobeDisplayMode mode{};
  // 0 when there is no display mode.
  return DeviceHook(&DisplayDevice::displayMode)(&mode) ? mode.paletteSize : 0;
}

std::vector<uint32_t> GetSystemPaletteEntries(int first, int count) {
  try {
    std::lock_guard<std::recursive_mutex> lock(DisplayLock());
    std::vector<uint32_t> palette(256);
    const int32_t size = DeviceHook(&DisplayDevice::readPalette)(
        palette.data(), static_cast<int32_t>(palette.size()));
    // The device's count is clamped to 0..256, so a device claiming more still yields at most 256
    // entries.
    palette.resize(static_cast<size_t>(std::clamp<int32_t>(size, 0, 256)));
    // Both are checked non-negative before the sum; with 256 entries, first 250 and count 10 ask
    // for up to 260 and give an empty list.
    if (first < 0 || count < 0 || static_cast<size_t>(first) + count > palette.size()) return {};
    return std::vector<uint32_t>(palette.begin() + first, palette.begin() + first + count);
  } catch (...) {
    return {};
  }
}

int SetSystemPaletteUse(int use) {
  std::lock_guard<std::recursive_mutex> lock(DisplayLock());
  const int previous = DeviceHook(&DisplayDevice::setPaletteUse)(use);
  // A nonzero previous value counts as a screen change; the dummy's 0 does not.
  if (previous != 0) NoteScreenChange();
  return previous;
}

int RealizePaletteEntries(int first, const std::vector<uint32_t>& entries) {
  std::lock_guard<std::recursive_mutex> lock(DisplayLock());
  const int realized = DeviceHook(&DisplayDevice::realizePalette)(
      first, entries.data(), static_cast<int32_t>(entries.size()));
  // Only a positive count of realized entries counts as a screen change.
  if (realized > 0) NoteScreenChange();
  return realized;
}

}  // namespace platform
