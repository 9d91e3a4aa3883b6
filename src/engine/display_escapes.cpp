/*
 * Builds the driver's filter-escape request around a low-memory parameter block and sends it on a
 * screen device context; each call acquires and releases its own context and block, and the caps
 * query gates every mode change.
 */
#include "engine/display_escapes.h"

#include "platform/abi/filter_escape.h"
#include "platform/display.h"
#include "platform/low_memory.h"

namespace engine {

namespace fe = filter_escape;

namespace {

// Sends one function of the filter escape with *value as the block's value, and puts the value
// the block holds afterwards into *value. True when the driver carried it out.
bool SendFilterRequest(uint32_t function, uint32_t* value) {
  const uint32_t size = fe::BlockSize(function);
  const platform::ScreenDC dc = platform::GetScreenDC();
  if (dc == platform::kNoScreenDC) return false;
  void* block = platform::AllocateLowMemory(size);
  // Releasing the context here keeps the acquire and release pairs balanced when no block can be
  // had.
  if (block == nullptr) {
    platform::ReleaseScreenDC(dc);
    return false;
  }
  fe::StoreWord(block, fe::kSizeOffset, size);
  fe::StoreWord(block, fe::kFunctionOffset, function);
  fe::StoreWord(block, fe::kValueOffset, *value);
  uint8_t request[fe::kRequestSize] = {};
  fe::StoreWord(request, fe::kIdentifierOffset, fe::kIdentifier);
  fe::StoreWord(request, fe::kBlockOffset, platform::LowAddressWord(block));
  fe::StoreWord(request, fe::kZeroWordOffset, 0);
  fe::StoreWord(request, fe::kFixedWordOffset, fe::kFixedWord);
  fe::StoreWord(request, fe::kReservedOffset, 0);
  const int answer = platform::ExtEscape(dc, fe::kEscape, sizeof request, request, 0, nullptr);
  *value = fe::LoadWord(block, fe::kValueOffset);
  platform::FreeLowMemory(block, size);
  platform::ReleaseScreenDC(dc);
  return answer <= 0;
}

}  // namespace

bool QueryFilterCaps(uint32_t* caps) {
  if (caps == nullptr) return false;
  uint32_t value = 0;
  if (!SendFilterRequest(fe::kQueryFilterCaps, &value)) return false;
  *caps = value;
  return true;
}

bool GetFilterMode(uint32_t* mode) {
  if (mode == nullptr) return false;
  *mode = 0;
  return SendFilterRequest(fe::kGetFilterMode, mode);
}

bool SetFilterMode(uint32_t mode) {
  uint32_t caps = 0;
  // Any bit of mode outside caps refuses it: with caps holding only the first bit, a mode of the
  // first two bits fails without being sent.
  if (!QueryFilterCaps(&caps) || (mode & ~caps) != 0) return false;
  return SendFilterRequest(fe::kSetFilterMode, &mode);
}

}  // namespace engine
