// The test screen's windows, kept with the display adapter that paints them: their classes, their
// order on the screen, what of each can be seen, and the painting of what a change uncovers.
// Uncovered parts have their background erased at once (as the window system does while it moves
// windows) and wait for the paint procedure until the window is updated.
#include "platform/window_system.h"

#include <pixman.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "ddraw/adapter.h"
#include "ddraw/adapter_core.h"
#include "platform/paths.h"

namespace platform {

// Counts a change of what the screen shows and tells the observer.
void NoteChange();

namespace {

using adapter::Adapter;
using adapter::Image;

// A pixman region that frees itself.
class Region {
 public:
  Region() { pixman_region32_init(&r_); }
  // An empty or inverted rectangle (right not beyond left, or bottom not below top) gives an empty
  // region instead of a box whose negative size is cast to unsigned.
  explicit Region(const RECT& rect) {
    if (rect.right > rect.left && rect.bottom > rect.top) {
      pixman_region32_init_rect(&r_, rect.left, rect.top,
                                static_cast<unsigned>(rect.right - rect.left),
                                static_cast<unsigned>(rect.bottom - rect.top));
    } else {
      pixman_region32_init(&r_);
    }
  }
  // The destination is initialised first because pixman_region32_copy replaces the contents of an
  // initialised region.
  Region(const Region& other) {
    pixman_region32_init(&r_);
    pixman_region32_copy(&r_, const_cast<pixman_region32_t*>(&other.r_));
  }
  Region& operator=(const Region& other) {
    if (this != &other) pixman_region32_copy(&r_, const_cast<pixman_region32_t*>(&other.r_));
    return *this;
  }
  ~Region() { pixman_region32_fini(&r_); }

  void Unite(const Region& other) { pixman_region32_union(&r_, &r_, Raw(other)); }
  void Subtract(const Region& other) { pixman_region32_subtract(&r_, &r_, Raw(other)); }
  void Intersect(const Region& other) { pixman_region32_intersect(&r_, &r_, Raw(other)); }
  void Translate(int dx, int dy) { pixman_region32_translate(&r_, dx, dy); }
  bool Empty() const { return !pixman_region32_not_empty(Raw(*this)); }
  RECT Extents() const {
    const pixman_box32_t* box = pixman_region32_extents(Raw(*this));
    return {box->x1, box->y1, box->x2, box->y2};
  }
  std::vector<RECT> Rects() const {
    int count = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(Raw(*this), &count);
    std::vector<RECT> rects;
    rects.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      rects.push_back({boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
    return rects;
  }

 private:
  static pixman_region32_t* Raw(const Region& r) { return const_cast<pixman_region32_t*>(&r.r_); }
  pixman_region32_t r_;
};

struct Window {
  HWND handle = 0;
  size_t classIndex = 0;
  std::string title;
  RECT rect{};
  bool shown = false;
  bool topmost = false;
  HWND owner = 0;
  // Relayout compares against this to find what is newly uncovered; Invalidate empties it so that
  // the next layout treats the whole window as exposed.
  Region visible;    // screen coordinates, as last laid out
  // Grows with each exposed part and loses whatever becomes covered again; UpdateScreenWindow
  // takes it as the paint clip and empties it.
  Region unpainted;  // screen coordinates: erased, waiting for the paint procedure
};

struct Screen {
  std::vector<WindowClass> classes;
  std::vector<std::unique_ptr<Window>> windows;  // bottom to top
  HWND nextHandle = 0x7F000001;                  // apart from the dialogs' handles
  // Read by ScreenChangeCount; together with the observer it is atomic because neither is guarded
  // by the adapter lock.
  std::atomic<uint64_t> changes{0};
  std::atomic<void (*)()> observer{nullptr};
};

Screen& S() {
  static Screen* screen = new Screen;  // outlives the objects released at exit
  return *screen;
}

Window* Find(HWND handle) {
  for (auto& w : S().windows) {
    if (w->handle == handle) return w.get();
  }
  return nullptr;
}

// Gives list.size() for a window that is not in the list; callers pass only windows they have just
// found.
size_t IndexOf(const Window* window) {
  auto& list = S().windows;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].get() == window) return i;
  }
  return list.size();
}

// Class names match ignoring case, so a class registered as "Video" is found as "VIDEO"; -1 means
// none.
int FindClass(std::string_view name) {
  auto& classes = S().classes;
  for (size_t i = 0; i < classes.size(); ++i) {
    if (EqualsIgnoreCase(classes[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

// The running adapter, without starting one: windows are no reason to start the display.
std::shared_ptr<Adapter> RunningAdapter() {
  return adapter::CurrentAdapter(false, nullptr);
}

// Without an adapter, windows are clipped to a square reaching 16777216 pixels in every direction,
// so clipping practically leaves them whole.
RECT ScreenRect(const std::shared_ptr<Adapter>& a) {
  if (a) return {0, 0, a->width(), a->height()};
  return {-(1 << 24), -(1 << 24), 1 << 24, 1 << 24};
}

// The colour is converted once to the screen's pixel value, then each rectangle of the region is
// filled with it.
void FillScreen(const std::shared_ptr<Adapter>& a, const Region& region, uint32_t colour) {
  if (!a || region.Empty()) return;
  Image screen = a->ScreenImage();
  uint32_t value = adapter::PixelFromColour(screen, colour);
  for (const RECT& r : region.Rects()) adapter::Fill(screen, r, value);
}

// The painter of one window's paint request: draws into the framebuffer through a clip region.
class ScreenPainter final : public WindowPainter {
 public:
  ScreenPainter(std::shared_ptr<Adapter> a, const Window& w, Region clip)
      : adapter_(std::move(a)), origin_{w.rect.left, w.rect.top}, clip_(std::move(clip)) {}

  // The clip's extents, moved into window coordinates: for a window at (100,50) and extents
  // (120,60)-(200,90), the result is (20,10)-(100,40).
  RECT Area() const override {
    RECT e = clip_.Extents();
    return {e.left - origin_.x, e.top - origin_.y, e.right - origin_.x, e.bottom - origin_.y};
  }

  // The rectangle is in window coordinates and only its part inside the clip (the window's
  // unpainted region) is filled.
  void FillRect(const RECT& rect, uint32_t colour) override {
    Region part(ToScreen(rect));
    part.Intersect(clip_);
    FillScreen(adapter_, part, colour);
  }

  void StretchMonoBitmap(const MonoBitmap& bitmap, const RECT& source, const RECT& dest) override {
    // Refuses a bitmap whose black flags do not number exactly width times height.
    if (!adapter_ || bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.black.size() != static_cast<size_t>(bitmap.width) * bitmap.height)
      return;
    const int dw = dest.right - dest.left;
    const int dh = dest.bottom - dest.top;
    // Limits the temporary picture to at most 16384 by 16384 words.
    if (dw <= 0 || dh <= 0 || dw > 16384 || dh > 16384) return;
    Region part(ToScreen(dest));
    part.Intersect(clip_);
    if (part.Empty()) return;
    // The bitmap as a 32-bit picture, stretched by the blitter into a picture of the destination's
    // size, which is then copied (converted to the screen's format) through the clip.
    adapter::PixelFormat rgb;
    rgb.layout = adapter::Layout::Rgb;
    rgb.bitsPerPixel = 32;
    rgb.red = 0x00FF0000;
    rgb.green = 0x0000FF00;
    rgb.blue = 0x000000FF;
    std::vector<uint32_t> from(bitmap.black.size());
    // A black flag becomes 0 and anything else becomes white in the 32-bit layout above.
    for (size_t i = 0; i < from.size(); ++i) from[i] = bitmap.black[i] ? 0 : 0x00FFFFFF;
    std::vector<uint32_t> to(static_cast<size_t>(dw) * dh);
    Image in{rgb,
             bitmap.width,
             bitmap.height,
             bitmap.width * 4,
             reinterpret_cast<uint8_t*>(from.data()),
             nullptr};
    Image out{rgb, dw, dh, dw * 4, reinterpret_cast<uint8_t*>(to.data()), nullptr};
    // If the stretch fails, nothing is drawn at all.
    if (!adapter::Blit(out, {0, 0, dw, dh}, in, source, {})) return;
    Image screen = adapter_->ScreenImage();
    const RECT at = ToScreen(dest);
    for (const RECT& r : part.Rects()) {
      // Moves the clip rectangle into the stretched picture's coordinates: with the destination at
      // (40,30) on screen, (50,30)-(60,40) becomes (10,0)-(20,10).
      RECT within{r.left - at.left, r.top - at.top, r.right - at.left, r.bottom - at.top};
      adapter::Blit(screen, r, out, within, {});
    }
  }

 private:
  RECT ToScreen(const RECT& r) const {
    return {r.left + origin_.x, r.top + origin_.y, r.right + origin_.x, r.bottom + origin_.y};
  }
  std::shared_ptr<Adapter> adapter_;
  struct {
    int x, y;
  } origin_;
  Region clip_;
};

// Works out what of each window can be seen after a change, erases the background of what was
// uncovered and remembers it for the paint procedure.
void Relayout(bool repaintAll = false) {
  Screen& s = S();
  std::shared_ptr<Adapter> a = RunningAdapter();
  Region covered;
  const Region screen(ScreenRect(a));
  // Walks from the top window down, so covered holds the full rectangles of every shown window
  // above the current one; a hidden window covers nothing and gets an empty visible region.
  for (auto it = s.windows.rbegin(); it != s.windows.rend(); ++it) {
    Window& w = **it;
    Region visible;
    if (w.shown) {
      visible = Region(w.rect);
      visible.Intersect(screen);
      visible.Subtract(covered);
      covered.Unite(Region(w.rect));
    }
    Region exposed(visible);
    // Exposed is what is visible now but was not at the last layout; with repaintAll it is
    // everything visible.
    if (!repaintAll) exposed.Subtract(w.visible);
    w.visible = visible;
    // Unpainted parts that have since been covered are dropped, so painting never reaches pixels
    // another window owns.
    w.unpainted.Intersect(visible);
    if (exposed.Empty()) continue;
    const WindowClass& c = s.classes[w.classIndex];
    // A class without a background keeps the old pixels, but the exposed part is still queued for
    // its paint procedure.
    if (c.background != kNoBackground) FillScreen(a, exposed, c.background);
    w.unpainted.Unite(exposed);
  }
}

// The whole window becomes new (a move or a resize of a class that redraws on both).
void Invalidate(Window& w) {
  // With visible empty, the next Relayout erases the whole visible area and queues it for
  // painting.
  w.visible = Region();
}

}  // namespace

// The count is raised before the observer runs, so the observer sees the new count; it runs on the
// caller's thread, under the adapter lock wherever the caller holds it.
void NoteChange() {
  S().changes.fetch_add(1);
  if (auto observer = S().observer.load()) observer();
}

bool RegisterWindowClass(const WindowClass& windowClass) {
  try {
    std::lock_guard<std::recursive_mutex> lock(adapter::AdapterLock());
    // An empty name or a name already registered (ignoring case) fails; an allocation failure in
    // push_back is caught and also gives false.
    if (windowClass.name.empty() || FindClass(windowClass.name) >= 0) return false;
    S().classes.push_back(windowClass);
    return true;
  } catch (...) {
    return false;
  }
}

bool UnregisterWindowClass(std::string_view name) {
  try {
    std::lock_guard<std::recursive_mutex> lock(adapter::AdapterLock());
    int index = FindClass(name);
    if (index < 0) return false;
    // A class still used by any window cannot be removed.
    for (auto& w : S().windows) {
      if (w->classIndex == static_cast<size_t>(index)) return false;
    }
    S().classes.erase(S().classes.begin() + index);
    // Classes after the removed one move down by one, so the windows' indexes follow: removing B
    // from [A, B, C] turns C's index 2 into 1.
    for (auto& w : S().windows) {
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
    std::lock_guard<std::recursive_mutex> lock(adapter::AdapterLock());
    int index = FindClass(className);
    if (index < 0 || width < 0 || height < 0) return 0;
    // CW_USEDEFAULT in x places the window at (0,0), whatever y was.
    if (x == CW_USEDEFAULT) x = y = 0;
    auto w = std::make_unique<Window>();
    w->handle = S().nextHandle++;
    w->classIndex = static_cast<size_t>(index);
    w->title = std::string(title);
    w->rect = {x, y, x + width, y + height};
    w->owner = owner;
    w->shown = (style & WS_VISIBLE) != 0;
    HWND handle = w->handle;
    // New windows go on top of the windows that are not topmost.
    auto& list = S().windows;
    // Inserting before the first topmost window puts the new window on top of the other windows
    // that are not topmost and beneath every topmost one; new windows start not topmost.
    auto at = std::find_if(list.begin(), list.end(), [](auto& o) { return o->topmost; });
    list.insert(at, std::move(w));
    // A hidden new window changes nothing on the screen, so there is neither layout nor notice.
    if ((style & WS_VISIBLE) != 0) {
      Relayout();
      NoteChange();
    }
    return handle;
  } catch (...) {
    return 0;
  }
}

bool DestroyScreenWindow(HWND window) {
  try {
    std::lock_guard<std::recursive_mutex> lock(adapter::AdapterLock());
    Window* w = Find(window);
    if (w == nullptr) return false;
    // Read before the erase, which destroys the Window that w points to.
    bool shown = w->shown;
    S().windows.erase(S().windows.begin() + static_cast<ptrdiff_t>(IndexOf(w)));
    if (shown) {
      Relayout();
      NoteChange();
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool IsScreenWindow(HWND window) {
  std::lock_guard<std::recursive_mutex> lock(adapter::AdapterLock());
  return Find(window) != nullptr;
}

bool SetScreenWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height,
                        uint32_t flags) {
  try {
    std::lock_guard<std::recursive_mutex> lock(adapter::AdapterLock());
    Window* w = Find(window);
    if (w == nullptr) return false;
    RECT r = w->rect;
    if (!(flags & SWP_NOMOVE)) {
      // A move keeps the current width and height.
      r = {x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
    }
    if (!(flags & SWP_NOSIZE)) {
      // Fails before anything has changed, so a bad size leaves the window as it was.
      if (width < 0 || height < 0) return false;
      r.right = r.left + width;
      r.bottom = r.top + height;
    }
    // Only a real change of the rectangle invalidates, so a pure change of order repaints just the
    // parts newly uncovered.
    if (r.left != w->rect.left || r.top != w->rect.top || r.right != w->rect.right ||
        r.bottom != w->rect.bottom) {
      w->rect = r;
      Invalidate(*w);
    }
    if (!(flags & SWP_NOZORDER)) {
      auto& list = S().windows;
      const size_t from = IndexOf(w);
      // The window is taken out first, so the insertion indexes below count only the other
      // windows.
      std::unique_ptr<Window> moving = std::move(list[from]);
      list.erase(list.begin() + static_cast<ptrdiff_t>(from));
      const bool special = insertAfter == HWND_TOP || insertAfter == HWND_BOTTOM ||
                           insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST;
      if (insertAfter == HWND_TOPMOST) moving->topmost = true;
      if (insertAfter == HWND_NOTOPMOST) moving->topmost = false;
      // A handle that names no window gives nullptr and falls through to the topmost or
      // non-topmost placement.
      Window* above = special ? nullptr : Find(insertAfter);
      size_t at;
      if (insertAfter == HWND_BOTTOM) {
        at = 0;
      } else if (above != nullptr) {
        // Just behind that window, in its band.
        moving->topmost = above->topmost;
        at = IndexOf(above);
      } else if (moving->topmost) {
        // A topmost window goes to the very top of the list.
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
    // With both flags set, hiding wins because it is applied last.
    if (flags & SWP_HIDEWINDOW) w->shown = false;
    // Layout and notice run on every successful call, even when nothing moved.
    Relayout();
    NoteChange();
    return true;
  } catch (...) {
    return false;
  }
}

bool ShowScreenWindow(HWND window, bool show) {
  // SWP_NOZORDER makes HWND_TOP irrelevant: only the shown state changes.
  return SetScreenWindowPos(
      window, HWND_TOP, 0, 0, 0, 0,
      SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

bool UpdateScreenWindow(HWND window) {
  try {
    std::lock_guard<std::recursive_mutex> lock(adapter::AdapterLock());
    Window* w = Find(window);
    if (w == nullptr) return false;
    // Nothing to paint still counts as success.
    if (w->unpainted.Empty()) return true;
    Region clip = w->unpainted;
    // Emptied before the paint procedure runs, so anything uncovered while it paints is queued
    // afresh; without a paint procedure or a running adapter the region is dropped unpainted.
    w->unpainted = Region();
    PaintProc paint = S().classes[w->classIndex].paint;
    std::shared_ptr<Adapter> a = RunningAdapter();
    if (paint != nullptr && a) {
      ScreenPainter painter(a, *w, clip);
      paint(window, painter);
      NoteChange();
    }
    return true;
  } catch (...) {
    return false;
  }
}

bool GetScreenWindowRect(HWND window, RECT* rect) {
  std::lock_guard<std::recursive_mutex> lock(adapter::AdapterLock());
  Window* w = Find(window);
  if (w == nullptr || rect == nullptr) return false;
  *rect = w->rect;
  return true;
}

std::vector<RECT> VisibleScreenRects(HWND window) {
  try {
    std::lock_guard<std::recursive_mutex> lock(adapter::AdapterLock());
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
    std::lock_guard<std::recursive_mutex> lock(adapter::AdapterLock());
    std::vector<ScreenWindowInfo> shown;
    for (auto& w : S().windows) {
      // The title is copied, so the result stays valid after the window is destroyed.
      if (w->shown) shown.push_back({w->handle, w->rect, w->topmost, w->title});
    }
    return shown;
  } catch (...) {
    return {};
  }
}

std::vector<uint32_t> ScreenScanOut(const RECT& rect) {
  return adapter::ScanOut(rect);
}

uint64_t ScreenChangeCount() {
  return S().changes.load();
}

void SetScreenChangeObserver(void (*observer)()) {
  S().observer.store(observer);
}

int DisplayPaletteSize() {
  std::optional<adapter::DisplayMode> mode = adapter::CurrentDisplayMode();
  // 0 when there is no current display mode.
  return mode ? mode->paletteSize : 0;
}

std::vector<uint32_t> GetSystemPaletteEntries(int first, int count) {
  std::vector<uint32_t> palette = adapter::ScreenPalette();
  // With a palette of 256, first 250 and count 10 reach 260 and give an empty result.
  if (first < 0 || count < 0 || static_cast<size_t>(first) + count > palette.size()) return {};
  return std::vector<uint32_t>(palette.begin() + first, palette.begin() + first + count);
}

int SetSystemPaletteUse(int use) {
  try {
    std::lock_guard<std::recursive_mutex> lock(adapter::AdapterLock());
    std::shared_ptr<Adapter> a = RunningAdapter();
    // Only an adapter with a hardware palette and one of the two known uses proceed; 0 is returned
    // both on failure and when the previous use was 0.
    if (!a || a->hardwarePalette().empty() || (use != SYSPAL_STATIC && use != SYSPAL_NOSTATIC))
      return 0;
    int previous = a->systemPaletteUse;
    a->systemPaletteUse = use;
    // The reserved colours are (again) the system's.
    std::vector<uint32_t> defaults =
        adapter::DefaultPalette(static_cast<int>(a->hardwarePalette().size()));
    // The reserved entries go back to the defaults whichever use was chosen.
    for (int i : a->ReservedPaletteIndexes()) a->hardwarePalette()[i] = defaults[i];
    NoteChange();
    return previous;
  } catch (...) {
    return 0;
  }
}

int RealizePaletteEntries(int first, const std::vector<uint32_t>& entries) {
  try {
    std::lock_guard<std::recursive_mutex> lock(adapter::AdapterLock());
    std::shared_ptr<Adapter> a = RunningAdapter();
    if (!a || first < 0) return 0;
    std::vector<uint32_t>& palette = a->hardwarePalette();
    std::vector<int> fixed = a->ReservedPaletteIndexes();
    int realized = 0;
    // Entries past the palette's end are dropped; reserved indexes are skipped and not counted.
    for (size_t i = 0; i < entries.size() && first + i < palette.size(); ++i) {
      int index = static_cast<int>(first + i);
      if (std::find(fixed.begin(), fixed.end(), index) != fixed.end()) continue;
      // Only the low 24 colour bits are kept.
      palette[index] = entries[i] & 0x00FFFFFFu;
      ++realized;
    }
    // The screen is noted as changed only when some entry was written.
    if (realized > 0) NoteChange();
    return realized;
  } catch (...) {
    return 0;
  }
}

}  // namespace platform

namespace adapter {

void NoteScreenChange() {
  platform::NoteChange();
}

}  // namespace adapter
