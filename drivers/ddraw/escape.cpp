// The display driver's private escapes: the board maker's driver reads and sets its interpolation
// filters through escape 3075 (platform/abi/filter_escape.h). The request names a parameter
// block by a 32-bit address; the block is read and written only when it lies wholly inside
// memory the program handed out as low memory, so a garbage word is refused, never followed.
#include "ddraw/adapter.h"
#include "ddraw/adapter_core.h"
#include "platform/low_memory.h"

namespace adapter {

namespace fe = filter_escape;

namespace {

constexpr int32_t kDone = 0;
constexpr int32_t kRefused = 1;

// The parameter block a request names, or null when the request is not laid out as the escape's
// or its block is not the program's memory of the size its function has.
uint8_t* ParameterBlock(size_t inSize, const void* in) {
  if (in == nullptr || inSize != fe::kRequestSize) return nullptr;
  if (fe::LoadWord(in, fe::kIdentifierOffset) != fe::kIdentifier ||
      fe::LoadWord(in, fe::kZeroWordOffset) != 0 ||
      fe::LoadWord(in, fe::kFixedWordOffset) != fe::kFixedWord) {
    return nullptr;
  }
  auto* block =
      static_cast<uint8_t*>(platform::FromLowAddressWord(fe::LoadWord(in, fe::kBlockOffset)));
  // Its size and function first, then all of it.
  if (!platform::IsLowMemory(block, fe::kFunctionOffset + 4)) return nullptr;
  const uint32_t size = fe::LoadWord(block, fe::kSizeOffset);
  const uint32_t expected = fe::BlockSize(fe::LoadWord(block, fe::kFunctionOffset));
  if (expected == 0 || size != expected || !platform::IsLowMemory(block, size)) return nullptr;
  return block;
}

}  // namespace

int32_t Escape(int32_t number, size_t inSize, const void* in, size_t /*outSize*/, void* /*out*/) {
  try {
    if (number != fe::kEscape) return kRefused;
    std::lock_guard<std::recursive_mutex> lock(AdapterLock());
    std::shared_ptr<Adapter> adapter = CurrentAdapter(false, nullptr);
    if (!adapter || !adapter->profile().boardDriver) return kRefused;
    uint8_t* block = ParameterBlock(inSize, in);
    if (block == nullptr) return kRefused;
    switch (fe::LoadWord(block, fe::kFunctionOffset)) {
      case fe::kQueryFilterCaps:
        fe::StoreWord(block, fe::kValueOffset, FilterCaps());
        return kDone;
      case fe::kGetFilterMode:
        fe::StoreWord(block, fe::kValueOffset, FilterMode());
        return kDone;
      case fe::kSetFilterMode:
        return SetFilterMode(fe::LoadWord(block, fe::kValueOffset)) ? kDone : kRefused;
      default:
        return kRefused;
    }
  } catch (...) {
    return kRefused;
  }
}

}  // namespace adapter
