/*
 * Reads one display adapter profile, an INI file, into a Profile and checks it. ReadProfile drives
 * a Reader, which fetches each key through the platform's profile-string calls and keeps only the
 * first problem, as a message that names the profile, section and key. After a failure, reading
 * goes on with defaults, so one run reports one message. Rules that tie keys together are checked
 * after the keys they involve: the screen must fit the video memory, overlay keys need Count,
 * blitter flags need Blt, filters need BoardDriver, and modelled timing needs Overhead and
 * Bandwidth. ParseFormatCode, SameFormat and ValidMasks are pixel-format helpers with external
 * linkage.
 */
#include "ddraw/adapter_profile.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "ddraw/adapter.h"
#include "ddraw/pixels.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace adapter {

namespace {

using ddraw::DDPIXELFORMAT;
using ddraw::DWORD;

// Buffer size for one key's value; kNamesSize below is the buffer for a list of section or key
// names.
constexpr size_t kValueSize = 1024;
constexpr size_t kNamesSize = 8192;

// The sections and keys a profile may have.
struct SectionKeys {
  const char* section;
  std::vector<const char*> keys;
};
// Built once on first use; CheckNames matches both sections and keys against it without regard to
// case.
const std::vector<SectionKeys>& KnownKeys() {
  static const std::vector<SectionKeys> known = {
      {"Adapter", {"Description"}},
      {"Display", {"Width", "Height", "Format"}},
      {"Memory", {"VideoMemory", "FragmentSize"}},
      {"Alignment", {"BoundarySource", "SizeSource", "BoundaryDest", "SizeDest", "Stride"}},
      {"Offscreen", {"FourCC", "RGB"}},
      {"Overlay",
       {"Count", "FourCC", "RGB", "Stretch", "MinStretch", "MaxStretch", "DestColorKey"}},
      {"Blitter", {"Blt", "Stretch", "ColorConversion", "ColorFill"}},
      {"Driver", {"BoardDriver", "Filters"}},
      {"Timing", {"Mode", "Overhead", "Bandwidth"}},
  };
  return known;
}

// Strips leading and trailing whitespace; all-blank text gives an empty string, which Value treats
// as missing.
std::string Trim(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string Upper(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

// Words separated by blanks or commas.
std::vector<std::string> Words(std::string_view text) {
  // Runs of separators produce no empty words: " X,, Y " gives {"X", "Y"}.
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// A whole number: decimal, or hexadecimal after "0x"; with allowSuffix a trailing K or M
// multiplies by 1024 or 1048576.
std::optional<uint64_t> ParseNumber(std::string_view text, bool allowSuffix) {
  // The suffix comes off before the "0x" test, so "0x10K" is 16 x 1024 = 16384 and "4M" is
  // 4194304. A lone "K" leaves nothing and is refused.
  uint64_t factor = 1;
  if (allowSuffix && !text.empty()) {
    char last = static_cast<char>(std::toupper(static_cast<unsigned char>(text.back())));
    if (last == 'K' || last == 'M') {
      factor = last == 'K' ? 1024u : 1024u * 1024u;
      text.remove_suffix(1);
    }
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // At most 12 digits after any prefix. "0x" alone is not taken as hex, because the size must
  // exceed 2; the 'x' then fails as a decimal digit.
  if (text.empty() || text.size() > 12) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c))) {
      // Lower-case hex digits are upper-cased first, so 'a' and 'A' both give 10.
      digit = std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
  }
  return value * factor;
}

bool IsPowerOfTwo(uint64_t value) {
  // Zero is excluded explicitly, because 0 & (0 - 1) is also 0.
  return value != 0 && (value & (value - 1)) == 0;
}

// Reads one profile, collecting the first problem.
class Reader {
 public:
  Reader(std::string path, std::string name) : path_(std::move(path)), name_(std::move(name)) {}

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  // Only the first call sets the message; later ones are ignored. Example: "Display adapter
  // profile X.INI: [Display] Width: missing".
  void Fail(std::string_view section, std::string_view key, std::string_view problem) {
    if (failed()) return;
    error_ = "Display adapter profile " + name_ + ": [" + std::string(section) + "]" +
             (key.empty() ? "" : " " + std::string(key)) + ": " + std::string(problem);
  }

  // The raw value, or nothing when the key is missing or empty.
  std::optional<std::string> Value(const char* section, const char* key) {
    // A missing key and a key that is blank after trimming are treated the same.
    std::string value = Trim(platform::profile::GetString(path_, section, key, "", kValueSize));
    if (value.empty()) return std::nullopt;
    return value;
  }

  std::optional<std::string> Required(const char* section, const char* key) {
    auto value = Value(section, key);
    if (!value) Fail(section, key, "missing");
    return value;
  }

  // A number from min to max; def when the key is missing and not required.
  uint64_t Number(const char* section, const char* key, uint64_t min, uint64_t max,
                  std::optional<uint64_t> def, bool allowSuffix = false) {
    // Whether def is given decides whether the key is required. A missing required key has already
    // failed and yields 0. An out-of-range value yields def, or else min, so later checks see an
    // in-range number: Width=100 fails and reads as 160.
    auto text = def ? Value(section, key) : Required(section, key);
    if (!text) return def.value_or(0);
    auto value = ParseNumber(*text, allowSuffix);
    if (!value || *value < min || *value > max) {
      Fail(section, key,
           "\"" + *text + "\" is not a whole number from " + std::to_string(min) + " to " +
               std::to_string(max));
      return def.value_or(min);
    }
    return *value;
  }

  // Missing means no. The words are compared without regard to case, so "Yes", "on" and "1" all
  // count as yes.
  bool Flag(const char* section, const char* key) {
    auto text = Value(section, key);
    if (!text) return false;
    std::string word = Upper(*text);
    if (word == "YES" || word == "TRUE" || word == "ON" || word == "1") return true;
    if (word == "NO" || word == "FALSE" || word == "OFF" || word == "0") return false;
    Fail(section, key, "\"" + *text + "\" is not yes or no");
    return false;
  }

  // Each word must be exactly four characters long and name a layout PixelFormat supports. The
  // first bad or repeated word stops the list, keeping the codes before it.
  std::vector<DWORD> FourCCs(const char* section, const char* key) {
    std::vector<DWORD> codes;
    auto text = Value(section, key);
    if (!text) return codes;
    for (const std::string& word : Words(*text)) {
      DDPIXELFORMAT format;
      format.dwSize = sizeof(DDPIXELFORMAT);
      format.dwFlags = ddraw::DDPF_FOURCC;
      if (word.size() == 4) {
        format.dwFourCC = ddraw::MakeFourCC(word[0], word[1], word[2], word[3]);
      }
      if (word.size() != 4 || PixelFormat::From(format).layout == Layout::Unsupported) {
        Fail(section, key, "\"" + word + "\" is not a FourCC code the adapter can hold");
        break;
      }
      if (std::find(codes.begin(), codes.end(), format.dwFourCC) != codes.end()) {
        Fail(section, key, "\"" + word + "\" is listed twice");
        break;
      }
      codes.push_back(format.dwFourCC);
    }
    return codes;
  }

  std::vector<DDPIXELFORMAT> RgbFormats(const char* section, const char* key) {
    std::vector<DDPIXELFORMAT> formats;
    auto text = Value(section, key);
    if (!text) return formats;
    for (const std::string& word : Words(*text)) {
      DDPIXELFORMAT format;
      // Palette-indexed codes parse with DDPF_RGB set, so they are refused separately here.
      if (!ParseFormatCode(word, &format) || !(format.dwFlags & ddraw::DDPF_RGB) ||
          (format.dwFlags & (ddraw::DDPF_PALETTEINDEXED8 | ddraw::DDPF_PALETTEINDEXED4)) ||
          PixelFormat::From(format).layout == Layout::Unsupported) {
        Fail(section, key, "\"" + word + "\" is not an RGB mask pattern code such as 5R6G5B");
        break;
      }
      for (const DDPIXELFORMAT& other : formats) {
        // Duplicates are judged by SameFormat, so two codes that differ only in their X (alpha)
        // bits count as the same format.
        if (SameFormat(other, format)) Fail(section, key, "\"" + word + "\" is listed twice");
      }
      formats.push_back(format);
    }
    return formats;
  }

  // Every section and key of the file must be known.
  void CheckNames() {
    // Stops at the first unknown section or key. The key message uses the table's spelling of the
    // section.
    for (const std::string& section : platform::profile::SectionNames(path_, kNamesSize)) {
      auto known = std::find_if(KnownKeys().begin(), KnownKeys().end(), [&](const auto& s) {
        return platform::EqualsIgnoreCase(s.section, section);
      });
      if (known == KnownKeys().end()) {
        Fail(section, "", "unknown section");
        return;
      }
      for (const std::string& key : platform::profile::KeyNames(path_, section, kNamesSize)) {
        bool found = std::any_of(known->keys.begin(), known->keys.end(),
                                 [&](const char* k) { return platform::EqualsIgnoreCase(k, key); });
        if (!found) {
          Fail(known->section, key, "unknown key");
          return;
        }
      }
    }
  }

 private:
  std::string path_;
  std::string name_;
  std::string error_;
};

int MaskShift(DWORD mask) {
  // Gives the index of the lowest set bit, for example 11 for 0xF800, and 32 for a zero mask.
  int shift = 0;
  while (shift < 32 && !(mask & (1u << shift))) ++shift;
  return shift;
}

bool Contiguous(DWORD mask) {
  if (mask == 0) return false;
  // Shifts the mask down to bit 0, then tests for all ones: 0xF800 becomes 0x1F, and 0x1F & 0x20 =
  // 0, so it passes. 0x500 becomes 5, and 5 & 6 = 4, so it fails.
  DWORD shifted = mask >> MaskShift(mask);
  return (shifted & (shifted + 1)) == 0;
}

}  // namespace

bool Profile::PaletteDisplay() const {
  return (displayFormat.dwFlags & (ddraw::DDPF_PALETTEINDEXED8 | ddraw::DDPF_PALETTEINDEXED4)) != 0;
}

// The format is cleared first, so a refused code leaves a zeroed format with only dwSize set.
bool ParseFormatCode(std::string_view code, DDPIXELFORMAT* format) {
  *format = DDPIXELFORMAT{};
  format->dwSize = sizeof(DDPIXELFORMAT);
  std::string upper = Upper(code);
  // PAL8 and PAL4 are matched without regard to case. The pattern codes below are read from the
  // code as given, so their letters must be upper case.
  if (upper == "PAL8" || upper == "PAL4") {
    bool eight = upper == "PAL8";
    format->dwFlags =
        ddraw::DDPF_RGB | (eight ? ddraw::DDPF_PALETTEINDEXED8 : ddraw::DDPF_PALETTEINDEXED4);
    format->dwRGBBitCount = eight ? 8 : 4;
    return true;
  }
  // Digit-and-letter pairs: an even length of at most 8 allows up to four fields.
  if (code.empty() || code.size() % 2 != 0 || code.size() > 8) return false;
  struct Field {
    int width;
    char letter;
  };
  std::vector<Field> fields;
  int total = 0;
  for (size_t i = 0; i < code.size(); i += 2) {
    char digit = code[i];
    char letter = code[i + 1];
    if (digit < '1' || digit > '8') return false;
    if (letter != 'R' && letter != 'G' && letter != 'B' && letter != 'X') return false;
    for (const Field& f : fields) {
      // Each letter may appear once, so "4R4R" is refused.
      if (f.letter == letter) return false;
    }
    fields.push_back({digit - '0', letter});
    total += digit - '0';
  }
  // The fields run from the most significant bit down. For "5R6G5B" (16 bits) this gives R = 0x1F
  // << 11 = 0xF800, G = 0x3F << 5 = 0x07E0 and B = 0x001F.
  if (total != 8 && total != 16 && total != 24 && total != 32) return false;
  DWORD masks[4] = {};  // R, G, B, X
  int end = total;
  for (const Field& f : fields) {
    DWORD mask = static_cast<DWORD>(((uint64_t{1} << f.width) - 1) << (end - f.width));
    end -= f.width;
    masks[f.letter == 'R' ? 0 : f.letter == 'G' ? 1 : f.letter == 'B' ? 2 : 3] = mask;
  }
  // R, G and B are required. X is optional and becomes the alpha mask, so "8X8R8G8B" gives
  // 0xFF000000.
  if (!masks[0] || !masks[1] || !masks[2]) return false;
  format->dwFlags = ddraw::DDPF_RGB;
  format->dwRGBBitCount = static_cast<DWORD>(total);
  format->dwRBitMask = masks[0];
  format->dwGBitMask = masks[1];
  format->dwBBitMask = masks[2];
  format->dwRGBAlphaBitMask = masks[3];
  return true;
}

bool SameFormat(const DDPIXELFORMAT& a, const DDPIXELFORMAT& b) {
  // Formats match only with the same kind flags. A FourCC format then compares its code, and a
  // palette format its bit count. An RGB format compares its bit count and its three colour masks,
  // ignoring alpha.
  constexpr DWORD kKinds = ddraw::DDPF_FOURCC | ddraw::DDPF_RGB | ddraw::DDPF_YUV |
                           ddraw::DDPF_PALETTEINDEXED8 | ddraw::DDPF_PALETTEINDEXED4;
  if ((a.dwFlags & kKinds) != (b.dwFlags & kKinds)) return false;
  if (a.dwFlags & ddraw::DDPF_FOURCC) return a.dwFourCC == b.dwFourCC;
  if (a.dwRGBBitCount != b.dwRGBBitCount) return false;
  if (a.dwFlags & (ddraw::DDPF_PALETTEINDEXED8 | ddraw::DDPF_PALETTEINDEXED4)) return true;
  return a.dwRBitMask == b.dwRBitMask && a.dwGBitMask == b.dwGBitMask &&
         a.dwBBitMask == b.dwBBitMask;
}

bool ValidMasks(const DDPIXELFORMAT& format) {
  DWORD bits = format.dwRGBBitCount;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  // 32 bits is a special case, because 1u << 32 is undefined.
  DWORD inside = bits == 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
  DWORD masks[3] = {format.dwRBitMask, format.dwGBitMask, format.dwBBitMask};
  DWORD seen = 0;
  for (DWORD mask : masks) {
    // Each colour mask must be one contiguous run inside the pixel, and must not overlap the masks
    // before it.
    if (!Contiguous(mask) || (mask & ~inside) || (mask & seen)) return false;
    seen |= mask;
  }
  // Alpha may not overlap any colour mask, nor reach past the pixel's bits.
  return (format.dwRGBAlphaBitMask & (seen | ~inside)) == 0;
}

bool ReadProfile(const std::string& path, const std::string& name, Profile* out,
                 std::string* error) {
  // *out is written only on success and *error only on failure.
  Reader r(path, name);
  Profile p;
  p.name = name;
  // Names are checked first, so an unknown section or key outranks any value problem.
  r.CheckNames();

  p.description = r.Value("Adapter", "Description").value_or("");

  p.width = static_cast<int>(r.Number("Display", "Width", 160, 4096, std::nullopt));
  p.height = static_cast<int>(r.Number("Display", "Height", 120, 4096, std::nullopt));
  if (auto code = r.Required("Display", "Format")) {
    p.formatCode = *code;
    if (!ParseFormatCode(*code, &p.displayFormat) ||
        PixelFormat::From(p.displayFormat).layout == Layout::Unsupported) {
      r.Fail("Display", "Format",
             "\"" + *code + "\" is not PAL4, PAL8 or an RGB mask pattern code such as 5R6G5B");
    }
  }

  // Required, from 64K to 256M, and may use the K or M suffix.
  p.videoMemory = static_cast<uint32_t>(
      r.Number("Memory", "VideoMemory", 64 * 1024, 256u * 1024 * 1024, std::nullopt, true));

  p.fragmentSize =
      static_cast<uint32_t>(r.Number("Memory", "FragmentSize", 0, 256u * 1024 * 1024, 0, true));
  // FragmentSize is 0 (none) or a power of two of at least 4096; the text is re-read only for the
  // message.
  if (p.fragmentSize != 0 && (!IsPowerOfTwo(p.fragmentSize) || p.fragmentSize < 4096)) {
    r.Fail("Memory", "FragmentSize",
           "\"" + r.Value("Memory", "FragmentSize").value_or("") +
               "\" is neither 0 nor a power of two of at least 4K");
  }

  p.alignBoundarySource =
      static_cast<uint32_t>(r.Number("Alignment", "BoundarySource", 0, 4096, 0));
  p.alignSizeSource = static_cast<uint32_t>(r.Number("Alignment", "SizeSource", 0, 4096, 0));
  p.alignBoundaryDest = static_cast<uint32_t>(r.Number("Alignment", "BoundaryDest", 0, 4096, 0));
  p.alignSizeDest = static_cast<uint32_t>(r.Number("Alignment", "SizeDest", 0, 4096, 0));
  p.alignStride = static_cast<uint32_t>(r.Number("Alignment", "Stride", 0, 4096, 0));
  // Stride 0 means no alignment; the pitch calculations here and in the adapter treat it as 1.
  if (p.alignStride != 0 && !IsPowerOfTwo(p.alignStride)) {
    r.Fail("Alignment", "Stride", std::to_string(p.alignStride) + " is not a power of two");
  }

  // Checked only while nothing has failed, since a refused Format or size leaves no usable screen.
  // The pitch formula is the one the adapter and FramebufferBytes use, so the size arithmetic in
  // CurrentAdapter cannot wrap below zero.
  if (!r.failed()) {
    PixelFormat display = PixelFormat::From(p.displayFormat);
    uint64_t framebuffer =
        static_cast<uint64_t>(
            MinimumPitch(display, p.width, std::max<int>(1, static_cast<int>(p.alignStride)))) *
        static_cast<uint64_t>(p.height);
    if (framebuffer > p.videoMemory) {
      r.Fail("Memory", "VideoMemory",
             std::to_string(p.videoMemory) + " bytes cannot hold the " + std::to_string(p.width) +
                 " x " + std::to_string(p.height) + " " + p.formatCode + " screen (" +
                 std::to_string(framebuffer) + " bytes)");
    }
  }

  p.offscreenFourCC = r.FourCCs("Offscreen", "FourCC");
  p.offscreenRgb = r.RgbFormats("Offscreen", "RGB");

  p.overlays = static_cast<int>(r.Number("Overlay", "Count", 0, 8, 0));
  p.overlayFourCC = r.FourCCs("Overlay", "FourCC");
  p.overlayRgb = r.RgbFormats("Overlay", "RGB");
  p.overlayStretch = r.Flag("Overlay", "Stretch");
  p.destColorKey = r.Flag("Overlay", "DestColorKey");
  // Presence is kept separately because Number returns 0 both for a missing key and for an
  // explicit 0.
  bool hasMin = r.Value("Overlay", "MinStretch").has_value();
  bool hasMax = r.Value("Overlay", "MaxStretch").has_value();
  p.minOverlayStretch = static_cast<uint32_t>(r.Number("Overlay", "MinStretch", 0, 1000, 0));
  p.maxOverlayStretch = static_cast<uint32_t>(r.Number("Overlay", "MaxStretch", 0, 100000, 0));
  // Without overlay hardware, any overlay key that is present is an error.
  if (p.overlays == 0) {
    for (const char* key :
         {"FourCC", "RGB", "Stretch", "MinStretch", "MaxStretch", "DestColorKey"}) {
      if (r.Value("Overlay", key))
        r.Fail("Overlay", key, "given without overlay hardware (Count=0)");
    }
  } else {
    if (p.overlayFourCC.empty() && p.overlayRgb.empty()) {
      r.Fail("Overlay", "FourCC", "overlay hardware needs at least one FourCC or RGB format");
    }
    if (!p.overlayStretch && (hasMin || hasMax)) {
      r.Fail("Overlay", hasMin ? "MinStretch" : "MaxStretch", "stretch limits without Stretch=yes");
    }
    // MaxStretch is 0 for no limit, or at least 1000.
    if (p.maxOverlayStretch != 0 && p.maxOverlayStretch < 1000) {
      r.Fail("Overlay", "MaxStretch", "must be 0 (no limit) or at least 1000");
    }
  }

  p.blt = r.Flag("Blitter", "Blt");
  p.bltStretch = r.Flag("Blitter", "Stretch");
  p.bltColorConversion = r.Flag("Blitter", "ColorConversion");
  p.bltColorFill = r.Flag("Blitter", "ColorFill");
  // The flags are read again here, so only keys set to yes complain; an explicit "no" is accepted.
  if (!p.blt) {
    for (const char* key : {"Stretch", "ColorConversion", "ColorFill"}) {
      if (r.Flag("Blitter", key)) r.Fail("Blitter", key, "needs a blitter (Blt=yes)");
    }
  }

  p.boardDriver = r.Flag("Driver", "BoardDriver");
  // The words X and Y are matched without regard to case and set the filter bits. Repeats and any
  // other word fail. A Filters key without BoardDriver=yes fails even after the words check out.
  if (auto filters = r.Value("Driver", "Filters")) {
    for (const std::string& word : Words(*filters)) {
      std::string upper = Upper(word);
      uint32_t bit = upper == "X" ? kFilterX : upper == "Y" ? kFilterY : 0;
      if (bit == 0 || (p.filterCaps & bit)) {
        r.Fail("Driver", "Filters",
               bit == 0 ? "unknown filter \"" + word + "\" (the filters are X and Y)"
                        : "\"" + word + "\" is listed twice");
        break;
      }
      p.filterCaps |= bit;
    }
    if (!p.boardDriver) r.Fail("Driver", "Filters", "filters need the board maker's driver");
  }

  // A missing Mode leaves the timing Profile starts with; any word other than real or modelled
  // fails.
  if (auto mode = r.Value("Timing", "Mode")) {
    std::string upper = Upper(*mode);
    if (upper == "REAL") {
      p.timing = TimingMode::Real;
    } else if (upper == "MODELLED") {
      p.timing = TimingMode::Modelled;
    } else {
      r.Fail("Timing", "Mode", "\"" + *mode + "\" is not real or modelled");
    }
  }
  bool modelled = p.timing == TimingMode::Modelled;
  std::optional<uint64_t> optional;
  // With modelled timing both keys are required. Otherwise they are optional and default to
  // Overhead 0 and Bandwidth 1, the lowest value the range allows.
  if (!modelled) optional = 0;
  p.overheadMicroseconds =
      static_cast<uint32_t>(r.Number("Timing", "Overhead", 0, 1000000, optional));
  p.bandwidth = static_cast<uint32_t>(r.Number(
      "Timing", "Bandwidth", 1, 100000, modelled ? std::nullopt : std::optional<uint64_t>(1)));

  // The first problem collected decides the outcome, whichever step found it.
  if (r.failed()) {
    *error = r.error();
    return false;
  }
  *out = std::move(p);
  return true;
}

}  // namespace adapter
