/*
 * Runs the fragmentation test through the device's two requests: the locked surface's address and
 * length are packed as little-endian words, the first request returns the physical address and the
 * second whether the range is one block. TestSurfaceMemory wraps it in a lock and an unlock, and
 * the DEBUG switch traces each step into the result window.
 */
#include "engine/memory_check.h"

#include <cstdio>

#include "engine/surface_types.h"
#include "engine/test_engine.h"
#include "engine/timed_draw.h"
#include "platform/devices.h"
#include "platform/low_memory.h"
#include "platform/string_ids.h"
#include "platform/strings.h"
#include "report/format.h"
#include "report/result_log.h"

namespace engine {

namespace {

void Trace(const TestDrawContext& context, const char* text) {
  if (EngineSwitches().debug != 0) report::AppendLogText(context.resultWindow, text, 1);
}

void PutWord(uint8_t* bytes, uint32_t word) {
  // Byte 0 takes the low byte: 0x12345678 is stored as 78 56 34 12, and GetWord reverses it.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(word >> (8 * i));
}

uint32_t GetWord(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

// One request whose answer is a word; false when it fails or answers anything but 4 bytes.
bool Request(uint32_t code, const uint8_t* in, size_t inSize, uint32_t* answer) {
  uint8_t out[4] = {};
  size_t returned = 0;
  if (!platform::DeviceIoControl(VxdHandle(), code, in, inSize, out, sizeof(out), &returned) ||
      returned != sizeof(out)) {
    return false;
  }
  *answer = GetWord(out);
  return true;
}

}  // namespace

std::optional<uint32_t> FragmentationTestLength(const ddraw::DDSURFACEDESC& locked) {
  // 64-bit products keep the sizes from wrapping before the 32-bit check below.
  const uint64_t bits = static_cast<uint64_t>(PixelFormatBitDepth(locked.ddpfPixelFormat));
  uint64_t length;
  if (SurfaceKind(locked) == ddraw::DDSCAPS_PRIMARYSURFACE) {
    const int width = EngineScreenWidth();
    const int height = EngineScreenHeight();
    if (width < 0 || height < 0) return std::nullopt;
    // 640 x 480 at 16 bits gives 614400 bytes.
    length = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * bits / 8;
  } else {
    if (locked.lPitch < 0) return std::nullopt;
    // 240 rows of pitch 640 and a width of 320 at 16 bits give 153600 + 640 = 154240.
    length = uint64_t{locked.dwHeight} * static_cast<uint64_t>(locked.lPitch) +
             uint64_t{locked.dwWidth} * bits / 8;
  }
  if (length >> 32 != 0) return std::nullopt;
  return static_cast<uint32_t>(length);
}

report::ResultCode CheckVideoMemoryFragmentation(const ddraw::DDSURFACEDESC& locked,
                                                 const TestDrawContext& context,
                                                 uint32_t* address) {
  uint32_t reported = 0;
  // Cleared first so that every early failure leaves 0 for the message.
  if (address != nullptr) *address = 0;
  if (VxdHandle() == nullptr) return report::ERR_VXDOPEN;
  // The device takes the address in a word: it must be the whole address, never a cut one.
  const uint32_t word = platform::LowAddressWord(locked.lpSurface);
  const std::optional<uint32_t> length = FragmentationTestLength(locked);
  // A zero word is taken as an address the device cannot be given.
  if (word == 0 || !length) {
    Trace(context, "Surface memory out of the VxD's reach");
    return report::ERR_VXDSTART;
  }
  char line[96];
  std::snprintf(line, sizeof(line), "Surface memory at 0x%08X, %u bytes", word, *length);
  Trace(context, line);

  uint8_t in[8];
  PutWord(in, word);
  PutWord(in + 4, *length);
  // The first request sends only the address word (4 bytes); the second sends address and length
  // (8).
  if (!Request(kVxdPhysicalAddress, in, 4, &reported)) return report::ERR_VXDSTART;
  // *address is set as soon as the first answer comes, even when the second request then fails.
  if (address != nullptr) *address = reported;
  uint32_t contiguous = 0;
  if (!Request(kVxdContiguous, in, 8, &contiguous)) return report::ERR_VXDSTART;
  std::snprintf(line, sizeof(line), "VxD: address 0x%08X, %s", reported,
                contiguous != 0 ? "contiguous" : "fragmented");
  Trace(context, line);
  return contiguous != 0 ? 0 : report::ERR_FRAGMENTED;
}

report::ResultCode TestSurfaceMemory(ddraw::IDirectDrawSurface* surface,
                                     const TestDrawContext& context, ui::EditBox* log,
                                     uint32_t* address, bool* locked) {
  ddraw::DDSURFACEDESC desc;
  const report::ResultCode lock = LockSurfaceWait(surface, &desc);
  *locked = lock == ddraw::DD_OK;
  if (!*locked) {
    report::ReportResultToLog(log, lock, 2);
    return lock;
  }
  const report::ResultCode code = CheckVideoMemoryFragmentation(desc, context, address);
  // Unlocked whatever the check returned; the unlock's own result is not looked at.
  surface->Unlock(nullptr);
  return code;
}

std::string FragmentedMemoryMessage(uint32_t address) {
  constexpr size_t kLineBuffer = 150;
  // The address goes in as the message's only argument.
  return report::FormatMessageText(
      platform::resources::LoadString(strings::kErrFragmented, kLineBuffer), {int64_t{address}},
      kLineBuffer);
}

}  // namespace engine
