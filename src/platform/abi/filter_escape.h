// The board maker's display driver's private escape: the program reads and changes the
// interpolation filters with which the driver stretches overlays and blits (X: across a row,
// Y: down a column).
//
// The program sends it through ExtEscape on a device context of the whole screen, with escape
// number kEscape, a request of kRequestSize bytes and no output buffer. The request and the
// parameter block it points to are 32-bit little-endian words. The parameter block lies in the
// program's memory; the driver reads and writes it in place, so its address must fit the
// request's 32-bit word (platform/low_memory.h). The driver's answer: 0 or a negative value when
// the request was carried out, a positive value when it was refused.
#pragma once

#include <cstddef>
#include <cstdint>

namespace filter_escape {

inline constexpr int kEscape = 3075;

// The request.
inline constexpr size_t kRequestSize = 20;
inline constexpr size_t kIdentifierOffset = 0;  // kIdentifier
inline constexpr size_t kBlockOffset = 4;       // the parameter block's linear address
inline constexpr size_t kZeroWordOffset = 8;    // always 0
inline constexpr size_t kFixedWordOffset = 12;  // always kFixedWord
inline constexpr size_t kReservedOffset = 16;   // 0; not looked at
inline constexpr uint32_t kIdentifier = 0xEEEE0000;
inline constexpr uint32_t kFixedWord = 512;

// The parameter block: its size in bytes, the function, the value (the rest is reserved).
inline constexpr size_t kSizeOffset = 0;
inline constexpr size_t kFunctionOffset = 4;
inline constexpr size_t kValueOffset = 8;

// The functions. The value: the filters available (written by the driver), the filters in use
// (written by the driver), the filters to use (read by the driver).
inline constexpr uint32_t kQueryFilterCaps = 0xEDD00002;
inline constexpr uint32_t kGetFilterMode = 0xEDD00003;
inline constexpr uint32_t kSetFilterMode = 0xEDD00004;

// The size of a function's parameter block; 0 for an unknown function.
constexpr uint32_t BlockSize(uint32_t function) {
  switch (function) {
    case kQueryFilterCaps:
      return 16;
    case kGetFilterMode:
      return 24;
    case kSetFilterMode:
      return 16;
    default:
      return 0;
  }
}

// The filter bits of the value. A mode is any combination of them; 0 stretches without
// interpolation.
inline constexpr uint32_t kFilterX = 2;
inline constexpr uint32_t kFilterY = 4;

// A little-endian word of a request or a parameter block.
inline uint32_t LoadWord(const void* bytes, size_t offset) {
  const auto* b = static_cast<const uint8_t*>(bytes) + offset;
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}
inline void StoreWord(void* bytes, size_t offset, uint32_t value) {
  auto* b = static_cast<uint8_t*>(bytes) + offset;
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace filter_escape
