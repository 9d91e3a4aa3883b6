/*
 * Converts text between UTF-8 and Windows-1252 one character at a time. Utf8ToAnsi decodes each
 * UTF-8 sequence to a code point, rejects malformed ones and maps the code point to a byte through
 * AnsiOf. AnsiToUtf8 maps each byte through CodePointOf and encodes the result with AppendUtf8.
 * Both directions read the same table.
 */
#include "platform/encoding.h"

#include <cstdint>

namespace platform {
namespace {

// Unicode code points of the bytes 0x80 to 0x9F in Windows-1252 (0 where the code page has no
// character; those bytes map to the C1 control character of the same number).
constexpr uint16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

uint32_t CodePointOf(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) {
    uint16_t mapped = kHighControls[byte - 0x80];
    return mapped != 0 ? mapped : byte;
  }
  return byte;
}

// Its only caller passes CodePointOf results, which fit in 16 bits, so no four-byte form is ever
// needed.
void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char AnsiOf(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  // A linear reverse lookup. A zero entry stands for the byte's own number, so those C1 code
  // points come back as their bytes, and every other code point without a match becomes '?'.
  for (int i = 0; i < 32; ++i) {
    uint32_t mapped = kHighControls[i] != 0 ? kHighControls[i] : static_cast<uint32_t>(0x80 + i);
    if (mapped == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

std::string Utf8ToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    // The sequence length comes from the lead byte: 110xxxxx has one continuation byte, 1110xxxx
    // two and 11110xxx three. A stray continuation byte, or 0xF8 and above, gives -1.
    int extra = lead < 0x80           ? 0
                : (lead >> 5) == 0x6  ? 1
                : (lead >> 4) == 0xE  ? 2
                : (lead >> 3) == 0x1E ? 3
                                      : -1;
    // A bad lead byte, or a sequence cut off by the end of the input, costs one '?' and one byte.
    if (extra < 0 || i + static_cast<size_t>(extra) >= utf8.size()) {
      out += '?';
      ++i;
      continue;
    }
    // Keeps the lead byte's payload bits. For C3 A9, 0xC3 & 0x1F is 0x03, and the loop makes (0x03
    // << 6) | 0x29 = 0xE9.
    uint32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    bool valid = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char next = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      cp = (cp << 6) | (next & 0x3F);
    }
    // Overlong forms and surrogates are not characters: each would smuggle in another byte.
    constexpr uint32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
    if (valid && (cp < kSmallest[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
      valid = false;
    // Only the lead byte is consumed, so a byte that broke the sequence is decoded afresh next.
    if (!valid) {
      out += '?';
      ++i;
      continue;
    }
    out += AnsiOf(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (char c : ansi) AppendUtf8(CodePointOf(static_cast<unsigned char>(c)), &out);
  return out;
}

}  // namespace platform
