/*
 * Looks up embedded icon, bitmap and monochrome-bitmap files by name. Names are compared without
 * regard to ASCII case, after the extension is stripped from each file name. Icons and bitmaps
 * match .svg files and come back as raw bytes. Monochrome bitmaps match .pbm files and are decoded
 * by ParsePbm into one bool per pixel. The name lists come from .svg files only, upper-cased and
 * sorted.
 */
#include "platform/ui/ui_resources.h"

#include <algorithm>

namespace ui {
namespace {

constexpr std::string_view kSvg = ".svg";
constexpr std::string_view kPbm = ".pbm";

// Strings of different lengths never match. Only a-z are folded to upper case, so every other byte
// must be equal exactly.
bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return fold(x) == fold(y);
  });
}

// The resource name of a file: its name without the extension; empty for other files.
std::string_view ResourceName(std::string_view fileName, std::string_view extension = kSvg) {
  // A file named just the extension, such as ".svg", yields an empty name, the same as a file with
  // another extension.
  if (fileName.size() <= extension.size() ||
      !SameName(fileName.substr(fileName.size() - extension.size()), extension)) {
    return {};
  }
  return fileName.substr(0, fileName.size() - extension.size());
}

std::optional<std::string_view> Find(std::span<const platform::EmbeddedFile> files,
                                     std::string_view name, std::string_view extension = kSvg) {
  // Files with another extension have an empty resource name, so an empty name would match the
  // first of them; it is rejected instead.
  if (name.empty()) return std::nullopt;
  for (const platform::EmbeddedFile& file : files) {
    if (SameName(ResourceName(file.name, extension), name)) return file.bytes;
  }
  return std::nullopt;
}

// A binary PBM ("P4", width, height, then rows of bits, the first pixel in the high bit, a set
// bit black).
std::optional<platform::MonoBitmap> ParsePbm(std::string_view bytes) {
  size_t at = 0;
  auto skipBlanks = [&] {
    while (at < bytes.size() &&
           (bytes[at] == ' ' || bytes[at] == '\n' || bytes[at] == '\r' || bytes[at] == '\t'))
      ++at;
  };
  auto number = [&]() -> int {
    skipBlanks();
    long value = 0;
    size_t start = at;
    // Stops once value passes 65536, so a long run of digits cannot overflow. Such a value makes
    // number return -1.
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && value <= 65536)
      value = value * 10 + (bytes[at++] - '0');
    return at == start || value > 65536 ? -1 : static_cast<int>(value);
  };
  if (bytes.substr(0, 2) != "P4") return std::nullopt;
  at = 2;
  platform::MonoBitmap bitmap;
  bitmap.width = number();
  bitmap.height = number();
  if (bitmap.width <= 0 || bitmap.height <= 0 || at >= bytes.size()) return std::nullopt;
  ++at;  // the one blank before the bits
  // Rows are padded to whole bytes: a width of 10 gives (10 + 7) / 8 = 2 bytes per row, with 6
  // bits unused.
  const size_t rowBytes = (static_cast<size_t>(bitmap.width) + 7) / 8;
  // at is below bytes.size() after the check above, so this subtraction cannot wrap.
  if (bytes.size() - at < rowBytes * static_cast<size_t>(bitmap.height)) return std::nullopt;
  bitmap.black.resize(static_cast<size_t>(bitmap.width) * bitmap.height);
  for (int y = 0; y < bitmap.height; ++y) {
    const std::string_view row = bytes.substr(at + rowBytes * y, rowBytes);
    for (int x = 0; x < bitmap.width; ++x) {
      bitmap.black[static_cast<size_t>(y) * bitmap.width + x] =
          (static_cast<unsigned char>(row[x / 8]) & (0x80 >> (x % 8))) != 0;
    }
  }
  return bitmap;
}

std::vector<std::string> Names(std::span<const platform::EmbeddedFile> files) {
  std::vector<std::string> names;
  for (const platform::EmbeddedFile& file : files) {
    std::string name(ResourceName(file.name));
    if (name.empty()) continue;
    for (char& c : name) {
      // Upper-cases with the same folding SameName applies, so a listed name finds its file again.
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::optional<std::string_view> FindIcon(std::string_view name) {
  return Find(platform::EmbeddedIcons(), name);
}

std::optional<std::string_view> FindBitmap(std::string_view name) {
  return Find(platform::EmbeddedBitmaps(), name);
}

std::optional<platform::MonoBitmap> LoadMonoBitmap(std::string_view name) {
  std::optional<std::string_view> bytes = Find(platform::EmbeddedMonoBitmaps(), name, kPbm);
  if (!bytes) return std::nullopt;
  return ParsePbm(*bytes);
}

std::vector<std::string> IconNames() {
  return Names(platform::EmbeddedIcons());
}

std::vector<std::string> BitmapNames() {
  return Names(platform::EmbeddedBitmaps());
}

}  // namespace ui
