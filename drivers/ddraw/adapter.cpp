// The process-wide adapter: choosing the profile, starting and restarting the adapter (which
// registers the board maker's atom), and the scan-out picture.
#include "ddraw/adapter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "ddraw/adapter_core.h"
#include "ddraw/objects.h"
#include "platform/atoms.h"
#include "platform/display/device.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace adapter {

using namespace ddraw;

namespace {

// Everything the process shares.
struct Global {
  // Shared: a use_count above 1 means something besides this struct holds the adapter, such as the
  // objects NewDirectDraw makes. CurrentAdapter and Teardown treat that as busy and leave it
  // alone.
  std::shared_ptr<Adapter> adapter;
  bool started = false;   // a start was tried for selection
  // A fingerprint built in CurrentAdapter: profile name, path, error, file text and display size.
  // When the fingerprint is unchanged, the same adapter or the same failure is reused without
  // restarting.
  std::string selection;  // what the last start was made from
  // Set by Refuse and cleared to DD_OK and empty on a successful start, so LastError is empty
  // while an adapter runs.
  HRESULT failure = DD_OK;
  std::string error;
  // Each distinct message is printed once per process, even across restarts.
  std::set<std::string> reported;  // errors already written to stderr
  // Set by SetDisplaySize, 0 x 0 meaning the profile's size. These two are part of the
  // fingerprint, so changing them restarts an idle adapter on its next refresh.
  int displayWidth = 0;
  int displayHeight = 0;
  // Kept here rather than in Adapter, so the clock carries on across restarts.
  uint64_t modelledMicroseconds = 0;  // the virtual clock of modelled timing
};

// Made when the program (or the module) is loaded. At exit (or when the module is unloaded) it
// goes away unless objects are still alive; those keep it, so that releasing them later still
// finds it.
Global* state = new Global;

Global& State() {
  // Creates a fresh Global when Teardown has already deleted it, for calls made after that.
  if (state == nullptr) state = new Global;
  return *state;
}

struct Teardown {
  // Runs at static destruction.
  ~Teardown() {
    if (state == nullptr) return;
    bool idle = false;
    {
      std::lock_guard<std::recursive_mutex> lock(AdapterLock());
      // The idle test and the reset happen under the lock, so the Adapter destructor, which
      // releases the screen palette, runs locked.
      idle = !state->adapter || state->adapter.use_count() == 1;
      if (idle) state->adapter.reset();
    }
    if (idle) {
      delete state;
      state = nullptr;
    }
  }
} teardown;

// The selected profile: its name, path and text, or why there is none.
struct Selection {
  std::string name;
  std::string path;
  std::string text;
  std::string error;
};

// A non-empty environment variable wins. Otherwise SYSTEM.INI in the Windows directory names the
// profile, falling back to the default, read into a buffer of 261.
Selection ReadSelection() {
  Selection s;
  std::string source;
  const char* variable = std::getenv(kProfileVariable);
  if (variable != nullptr && *variable != '\0') {
    s.name = variable;
    source = std::string("the environment variable ") + kProfileVariable;
  } else {
    s.name = platform::profile::GetString(platform::WindowsDirectory() + "/SYSTEM.INI",
                                          kSystemIniSection, kSystemIniKey, kDefaultProfile, 261);
    source = std::string("SYSTEM.INI [") + kSystemIniSection + "] " + kSystemIniKey;
  }
  // Any slash or backslash is refused, so the profile always comes from the system directory:
  // "..\X.INI" fails here.
  if (s.name.find_first_of("/\\") != std::string::npos) {
    s.error = "Display adapter profile \"" + s.name + "\" named by " + source +
              " is not a file name in the system directory";
    return s;
  }
  // A name with no dot gets ".INI": "FAST" becomes "FAST.INI", while "FAST.CFG" is kept as it is.
  if (s.name.find('.') == std::string::npos) s.name += ".INI";
  s.path = platform::SystemDirectory() + "/" + s.name;
  // Read in binary, so the fingerprint compares the file's exact bytes.
  std::ifstream in(platform::OsPath(s.path), std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  if (!in) {
    s.error = "Display adapter profile " + s.name + " (named by " + source + ") not found in " +
              platform::SystemDirectory();
    return s;
  }
  s.text = text.str();
  return s;
}

// Records the code and message, prints the message once, copies the code to *failure if given, and
// returns null, so callers can end with return Refuse(...).
std::shared_ptr<Adapter> Refuse(Global& g, HRESULT code, const std::string& error,
                                HRESULT* failure) {
  g.failure = code;
  g.error = error;
  if (g.reported.insert(error).second) std::fprintf(stderr, "vidprobe: %s\n", error.c_str());
  if (failure) *failure = code;
  return nullptr;
}

// The screen's framebuffer size in bytes for a profile's display at a size.
uint64_t FramebufferBytes(const Profile& p, int width, int height) {
  // The same pitch rule as the Adapter constructor, with a Stride of 0 taken as 1. A negative
  // pitch counts as 0 bytes.
  int pitch = MinimumPitch(PixelFormat::From(p.displayFormat), width,
                           std::max<int>(1, static_cast<int>(p.alignStride)));
  return static_cast<uint64_t>(std::max(pitch, 0)) * static_cast<uint64_t>(height);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::recursive_mutex& AdapterLock() {
  // Recursive, so a thread already holding the display lock can call these entry points without
  // deadlock.
  return platform::DisplayLock();
}

std::vector<uint32_t> DefaultPalette(int entries) {
  // Entries are 0x00BBGGRR, red in the low byte: colour(255, 0, 0) is 0x000000FF.
  auto colour = [](uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); };
  std::vector<uint32_t> palette(static_cast<size_t>(entries), 0);
  if (entries == 16) {
    const uint32_t vga[16][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                 {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                 {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                 {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    for (int i = 0; i < 16; ++i) palette[i] = colour(vga[i][0], vga[i][1], vga[i][2]);
    return palette;
  }
  // Any count other than 16 or 256 gets that many black entries.
  if (entries != 256) return palette;
  const uint32_t low[10][3] = {{0, 0, 0},       {128, 0, 0},    {0, 128, 0},   {128, 128, 0},
                               {0, 0, 128},     {128, 0, 128},  {0, 128, 128}, {192, 192, 192},
                               {192, 220, 192}, {166, 202, 240}};
  const uint32_t high[10][3] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                                {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                                {0, 255, 255},   {255, 255, 255}};
  // The two fixed groups fill indexes 0-9 and 246-255.
  for (int i = 0; i < 10; ++i) {
    palette[i] = colour(low[i][0], low[i][1], low[i][2]);
    palette[246 + i] = colour(high[i][0], high[i][1], high[i][2]);
  }
  // A 6x6x6 cube at index 10 + 36r + 6g + b fills 10-225, each level times 51 giving 0 to 255. For
  // r=5, g=0, b=3 that is index 193, colour (255, 0, 153).
  for (uint32_t r = 0; r < 6; ++r) {
    for (uint32_t g = 0; g < 6; ++g) {
      for (uint32_t b = 0; b < 6; ++b)
        palette[10 + r * 36 + g * 6 + b] = colour(r * 51, g * 51, b * 51);
    }
  }
  for (uint32_t i = 0; i < 20; ++i) {
    // Twenty greys at 226-245, (i + 1) x 255 / 21, from 12 up to 242, which leaves out the black
    // and white the fixed groups already hold.
    uint32_t grey = (i + 1) * 255 / 21;
    palette[226 + i] = colour(grey, grey, grey);
  }
  return palette;
}

Adapter::Adapter(Profile profile, int width, int height, uint32_t videoMemory)
    : profile_(std::move(profile)),
      width_(width),
      height_(height),
      displayFormat_(PixelFormat::From(profile_.displayFormat)),
      heap_(videoMemory) {
  // Stride 0 counts as 1. The framebuffer is allocated from the empty heap, aligned to at least 8
  // bytes.
  pitch_ = MinimumPitch(displayFormat_, width_,
                        std::max<int>(1, static_cast<int>(profile_.alignStride)));
  uint32_t bytes = static_cast<uint32_t>(pitch_) * static_cast<uint32_t>(height_);
  std::optional<uint32_t> offset =
      heap_.Allocate(bytes, std::max<uint32_t>(8, profile_.alignStride));
  // The exception leaves through CurrentAdapter; the public functions catch it (CreateDirectDraw
  // reports DDERR_GENERIC).
  if (!offset) throw std::runtime_error("the framebuffer does not fit the video memory");
  framebuffer_ = heap_.At(*offset);
  // The heap block's size, which can be larger than pitch x height.
  framebufferBytes_ = heap_.BlockSize(*offset);
  // 8-bit palette displays get 256 entries, the 4-bit one 16.
  if (profile_.PaletteDisplay()) palette_ = DefaultPalette(profile_.DisplayBits() == 8 ? 256 : 16);
}

Adapter::~Adapter() {
  // Drops the reference AttachScreenPalette took.
  if (screenPalette_) screenPalette_->Release();
}

Image Adapter::ScreenImage() {
  Image image;
  image.format = displayFormat_;
  image.width = width_;
  image.height = height_;
  image.pitch = pitch_;
  image.data = framebuffer_;
  // Points into palette_, so the picture is valid only while this adapter lives and its palette
  // keeps its size.
  image.palette = palette_.empty() ? nullptr : palette_.data();
  return image;
}

void Adapter::AttachScreenPalette(Palette* palette) {
  if (palette) {
    // The colours are copied before the identity check, so re-attaching the same palette still
    // refreshes the hardware palette. Null detaches and keeps the current colours.
    size_t count = std::min(palette_.size(), static_cast<size_t>(palette->size()));
    std::copy_n(palette->colours(), count, palette_.begin());
  }
  if (palette == screenPalette_) return;
  // The new palette is referenced before the old one is released, and screenPalette_ already names
  // the new one when the release runs.
  if (palette) palette->AddRef();
  Palette* old = screenPalette_;
  screenPalette_ = palette;
  if (old) old->Release();
}

std::vector<int> Adapter::ReservedPaletteIndexes() const {
  std::vector<int> reserved;
  const int size = static_cast<int>(palette_.size());
  if (size == 0) return reserved;
  // Any value other than 1 reserves only the first and last index, as black and white.
  if (systemPaletteUse != 1) return {0, size - 1};
  // The static colours: ten at each end of 256 entries; all of a 16-colour display's.
  const int each = size == 256 ? 10 : size / 2;
  for (int i = 0; i < each; ++i) reserved.push_back(i);
  for (int i = size - each; i < size; ++i) reserved.push_back(i);
  return reserved;
}

void Adapter::Charge(uint64_t bytes) {
  if (profile_.timing != TimingMode::Modelled) return;
  // Overhead plus bytes over bandwidth, where a bandwidth of 0 counts as 1. With overhead 20 and
  // bandwidth 100, 4096 bytes cost 20 + 40 = 60 microseconds.
  AdvanceModelledTime(profile_.overheadMicroseconds +
                      bytes / std::max<uint64_t>(1, profile_.bandwidth));
}

ScaleFilter Adapter::Filter() const {
  ScaleFilter filter;
  filter.horizontal = (filterMode_ & kFilterX) != 0;
  filter.vertical = (filterMode_ & kFilterY) != 0;
  return filter;
}

std::shared_ptr<Adapter> CurrentAdapter(bool refresh, HRESULT* failure) {
  Global& g = State();
  // An adapter that still has other holders is never restarted, even with refresh.
  if (g.adapter && (!refresh || g.adapter.use_count() > 1)) return g.adapter;
  // Without refresh, a failed start is reported again from the cache without re-reading any files.
  // If no start has been tried, the code falls through and starts the adapter.
  if (!refresh && g.started && !g.adapter) {
    if (failure) *failure = g.failure;
    return nullptr;
  }
  Selection s = ReadSelection();
  std::string selection = s.name + '\n' + s.path + '\n' + s.error + '\n' + s.text + '\n' +
                          std::to_string(g.displayWidth) + 'x' + std::to_string(g.displayHeight);
  if (g.started && selection == g.selection) {
    if (!g.adapter && failure) *failure = g.failure;
    return g.adapter;
  }

  // (Re)start from the selection.
  g.adapter.reset();
  // Recorded before the profile is parsed, so a bad profile is not parsed again until the
  // fingerprint changes.
  g.started = true;
  g.selection = selection;
  platform::GlobalDeleteAtom(kBoardDriverAtom);
  if (!s.error.empty()) return Refuse(g, DDERR_NODIRECTDRAWHW, s.error, failure);
  Profile profile;
  std::string error;
  if (!ReadProfile(s.path, s.name, &profile, &error)) {
    return Refuse(g, DDERR_GENERIC, error, failure);
  }
  int width = profile.width;
  int height = profile.height;
  uint64_t memory = profile.videoMemory;
  // The memory beside the screen is kept as it is. With a 2-byte format and no padding, 640x480
  // needs 614400 bytes and 800x600 needs 960000, so 2097152 bytes becomes 2442752. ReadProfile has
  // checked that the profile's screen fits, so the subtraction cannot wrap.
  if (g.displayWidth > 0 && g.displayHeight > 0) {
    width = g.displayWidth;
    height = g.displayHeight;
    memory = memory - FramebufferBytes(profile, profile.width, profile.height) +
             FramebufferBytes(profile, width, height);
    // The cap keeps the total within range of the uint32_t cast below.
    if (memory > 0xFFFF0000u) {
      return Refuse(g, DDERR_GENERIC,
                    "Display adapter profile " + profile.name + ": a " + std::to_string(width) +
                        " x " + std::to_string(height) + " screen needs too much video memory",
                    failure);
    }
  }
  g.adapter =
      std::make_shared<Adapter>(std::move(profile), width, height, static_cast<uint32_t>(memory));
  g.failure = DD_OK;
  g.error.clear();
  if (g.adapter->profile().boardDriver) platform::GlobalAddAtom(kBoardDriverAtom);
  return g.adapter;
}

// ---------------------------------------------------------------------------------------------
// The public face.

HRESULT CreateDirectDraw(void* driver, IDirectDraw** object, void* outer) {
  try {
    // The out pointer is checked first and then cleared, so every later refusal leaves *object
    // null.
    if (object == nullptr) return DDERR_INVALIDPARAMS;
    *object = nullptr;
    if (outer != nullptr) return DDERR_INVALIDPARAMS;
    if (driver != nullptr) return DDERR_INVALIDDIRECTDRAWGUID;
    // The lock is held across both the start and the object's creation.
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    HRESULT failure = DDERR_GENERIC;
    std::shared_ptr<Adapter> adapter = CurrentAdapter(true, &failure);
    if (!adapter) return failure;
    *object = NewDirectDraw(std::move(adapter));
    return DD_OK;
  } catch (const std::bad_alloc&) {
    // Any other exception, including a framebuffer that does not fit, is reported as
    // DDERR_GENERIC.
    return DDERR_OUTOFMEMORY;
  } catch (...) {
    return DDERR_GENERIC;
  }
}

std::string LastError() {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    return State().error;
  } catch (...) {
    return "the display adapter failed";
  }
}

std::optional<DisplayMode> CurrentDisplayMode() {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    // Refreshes, so asking for the mode can restart an idle adapter whose selection changed.
    std::shared_ptr<Adapter> adapter = CurrentAdapter(true, nullptr);
    if (!adapter) return std::nullopt;
    DisplayMode mode;
    mode.width = adapter->width();
    mode.height = adapter->height();
    mode.format = adapter->profile().displayFormat;
    mode.bitsPerPixel = adapter->profile().DisplayBits();
    mode.paletteSize = static_cast<int>(adapter->hardwarePalette().size());
    return mode;
  } catch (...) {
    return std::nullopt;
  }
}

void SetDisplaySize(int width, int height) {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    // Zero, negative or oversize values go back to 0 x 0, meaning the profile's size.
    bool valid = width > 0 && height > 0 && width <= 16384 && height <= 16384;
    State().displayWidth = valid ? width : 0;
    State().displayHeight = valid ? height : 0;
  } catch (...) {
  }
}

bool AtomExists(const char* name) {
  try {
    if (name == nullptr) return false;
    {
      std::lock_guard<std::recursive_mutex> lock(AdapterLock());
      // Refreshes, so the atom table matches the current selection; the lock is released before
      // the lookup.
      CurrentAdapter(true, nullptr);  // the display driver registers its atom when it starts
    }
    return platform::GlobalFindAtom(name);
  } catch (...) {
    return false;
  }
}

uint32_t FilterCaps() {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    // Refresh false: a running adapter is kept as it is, and one is started only if none has been
    // tried.
    std::shared_ptr<Adapter> adapter = CurrentAdapter(false, nullptr);
    return adapter && adapter->profile().boardDriver ? adapter->profile().filterCaps : 0;
  } catch (...) {
    return 0;
  }
}

uint32_t FilterMode() {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    std::shared_ptr<Adapter> adapter = CurrentAdapter(false, nullptr);
    return adapter ? adapter->filterMode() : 0;
  } catch (...) {
    return 0;
  }
}

bool SetFilterMode(uint32_t mode) {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    std::shared_ptr<Adapter> adapter = CurrentAdapter(false, nullptr);
    if (!adapter || !adapter->profile().boardDriver) return false;
    // Bits outside the caps are refused: with caps X only, X|Y fails. Mode 0 is always accepted.
    if (mode & ~adapter->profile().filterCaps) return false;
    if (mode != adapter->filterMode()) {
      adapter->setFilterMode(mode);
      // The filters only affect how overlays are stretched in ScanOut, so without shown overlays
      // the screen does not change.
      if (!adapter->shownOverlays.empty()) NoteScreenChange();  // scanned out with new filters
    }
    return true;
  } catch (...) {
    return false;
  }
}

std::vector<uint32_t> ScreenPalette() {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    std::shared_ptr<Adapter> adapter = CurrentAdapter(false, nullptr);
    // The vector is returned by value, a copy of the hardware palette.
    return adapter ? adapter->hardwarePalette() : std::vector<uint32_t>{};
  } catch (...) {
    return {};
  }
}

bool SetScreenPalette(int first, const std::vector<uint32_t>& entries) {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    std::shared_ptr<Adapter> adapter = CurrentAdapter(false, nullptr);
    if (!adapter) return false;
    std::vector<uint32_t>& palette = adapter->hardwarePalette();
    // first is checked before the subtraction so it cannot wrap. With 256 entries, first 250 takes
    // at most 6 entries. first may equal the size only when entries is empty.
    if (first < 0 || static_cast<size_t>(first) > palette.size() ||
        entries.size() > palette.size() - static_cast<size_t>(first)) {
      return false;
    }
    // The top byte is dropped, so the stored entries stay 0x00BBGGRR.
    for (size_t i = 0; i < entries.size(); ++i) palette[first + i] = entries[i] & 0x00FFFFFFu;
    return true;
  } catch (...) {
    return false;
  }
}

bool ModelledTiming() {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    std::shared_ptr<Adapter> adapter = CurrentAdapter(false, nullptr);
    return adapter && adapter->profile().timing == TimingMode::Modelled;
  } catch (...) {
    return false;
  }
}

uint64_t ModelledMicroseconds() {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    // Reads the clock without starting an adapter.
    return State().modelledMicroseconds;
  } catch (...) {
    return 0;
  }
}

void AdvanceModelledTime(uint64_t microseconds) {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    State().modelledMicroseconds += microseconds;
  } catch (...) {
  }
}

void ChargeMemoryWrite(uint64_t bytes) {
  try {
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    std::shared_ptr<Adapter> adapter = CurrentAdapter(false, nullptr);
    if (!adapter || adapter->profile().timing != TimingMode::Modelled) return;
    // Bandwidth only, with no overhead. 1000 bytes at 300 bytes per microsecond add 3, and the
    // remainder is lost on each call.
    State().modelledMicroseconds += bytes / std::max<uint64_t>(1, adapter->profile().bandwidth);
  } catch (...) {
  }
}

// The largest scan-out picture, each way.
constexpr int64_t kMaxScanOut = 16384;

std::vector<uint32_t> ScanOut(const RECT& rect) {
  try {
    // 64-bit differences cannot overflow even for extreme coordinates. Size is checked before the
    // lock is taken.
    const int64_t wide = int64_t{rect.right} - rect.left;
    const int64_t high = int64_t{rect.bottom} - rect.top;
    if (wide <= 0 || high <= 0 || wide > kMaxScanOut || high > kMaxScanOut) return {};
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    std::shared_ptr<Adapter> adapter = CurrentAdapter(false, nullptr);
    if (!adapter) return {};
    const int width = static_cast<int>(wide);
    const int height = static_cast<int>(high);
    // The picture starts at zero, so pixels off the screen stay 0.
    std::vector<uint32_t> picture(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    RECT screen{0, 0, adapter->width(), adapter->height()};
    RECT visible{std::max(rect.left, screen.left), std::max(rect.top, screen.top),
                 std::min(rect.right, screen.right), std::min(rect.bottom, screen.bottom)};
    // A rectangle wholly off the screen gives an all-zero picture, not an empty one.
    if (visible.right <= visible.left || visible.bottom <= visible.top) return picture;
    const int visibleWidth = visible.right - visible.left;
    Image framebuffer = adapter->ScreenImage();
    std::vector<uint32_t> base = ToRgb32(framebuffer, visible);
    // A conversion that does not return exactly the visible area gives an empty result.
    if (base.size() != static_cast<size_t>(visibleWidth) * (visible.bottom - visible.top)) {
      return {};
    }
    // Maps screen coordinates to the picture; only valid for points inside rect.
    auto at = [&](int x, int y) -> uint32_t& {
      return picture[static_cast<size_t>(y - rect.top) * width + (x - rect.left)];
    };
    for (int y = visible.top; y < visible.bottom; ++y) {
      std::copy_n(base.begin() + static_cast<ptrdiff_t>(y - visible.top) * visibleWidth,
                  visibleWidth, &at(visible.left, y));
    }

    // Each shown overlay, stretched onto its whole destination and laid over what of it is
    // wanted. Stretching only that would cut the source between pixels, and a filtered or
    // converting stretch of a cut source does not match the whole at the cut; this way every
    // rectangle of the screen shows exactly what the whole screen shows there.
    DDPIXELFORMAT rgb32;
    // 32-bit 0x00RRGGBB, the layout the picture uses, so layer pixels copy straight in.
    rgb32.dwSize = sizeof(DDPIXELFORMAT);
    rgb32.dwFlags = DDPF_RGB;
    rgb32.dwRGBBitCount = 32;
    rgb32.dwRBitMask = 0x00FF0000;
    rgb32.dwGBitMask = 0x0000FF00;
    rgb32.dwBBitMask = 0x000000FF;
    // Later overlays overwrite earlier ones, so the last shown ends up on top.
    for (Surface* overlay : adapter->shownOverlays) {
      const OverlayState& state = overlay->overlay();
      RECT part{std::max(state.dest.left, visible.left), std::max(state.dest.top, visible.top),
                std::min(state.dest.right, visible.right),
                std::min(state.dest.bottom, visible.bottom)};
      if (part.right <= part.left || part.bottom <= part.top) continue;
      // UpdateOverlay keeps the destination on the screen.
      const int destWidth = state.dest.right - state.dest.left;
      const int destHeight = state.dest.bottom - state.dest.top;
      std::vector<uint32_t> layer(static_cast<size_t>(destWidth) * destHeight, 0);
      Image target;
      target.format = PixelFormat::From(rgb32);
      target.width = destWidth;
      target.height = destHeight;
      target.pitch = destWidth * 4;
      target.data = reinterpret_cast<uint8_t*>(layer.data());
      Image source = overlay->Picture();
      // An overlay whose stretch fails is skipped, leaving what lies under it.
      if (!Blit(target, {0, 0, destWidth, destHeight}, source, state.source, adapter->Filter())) {
        continue;
      }
      for (int y = part.top; y < part.bottom; ++y) {
        for (int x = part.left; x < part.right; ++x) {
          if (state.keyed) {
            // The raw framebuffer pixel, not its converted colour, is tested against the inclusive
            // key range. With a range of 0 to 0 on an 8-bit screen, only index 0 shows the
            // overlay.
            uint32_t pixel = ReadPixel(framebuffer, x, y);
            if (pixel < state.key.dwColorSpaceLowValue || pixel > state.key.dwColorSpaceHighValue) {
              continue;
            }
          }
          // The top byte is masked to keep the 0x00RRGGBB form.
          at(x, y) =
              layer[static_cast<size_t>(y - state.dest.top) * destWidth + (x - state.dest.left)] &
              0x00FFFFFFu;
        }
      }
    }
    return picture;
  } catch (...) {
    return {};
  }
}

}  // namespace adapter
