#include "platform/ui/ui_resources.h"

#include <algorithm>

namespace ui {
namespace {

constexpr std::string_view kExtension = ".svg";

bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    return fold(x) == fold(y);
  });
}

// The resource name of a file: its name without ".svg"; empty for other files.
std::string_view ResourceName(std::string_view fileName) {
  if (fileName.size() <= kExtension.size() ||
      !SameName(fileName.substr(fileName.size() - kExtension.size()), kExtension)) {
    return {};
  }
  return fileName.substr(0, fileName.size() - kExtension.size());
}

std::optional<std::string_view> Find(std::span<const platform::EmbeddedFile> files,
                                     std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (const platform::EmbeddedFile& file : files) {
    if (SameName(ResourceName(file.name), name)) return file.bytes;
  }
  return std::nullopt;
}

std::vector<std::string> Names(std::span<const platform::EmbeddedFile> files) {
  std::vector<std::string> names;
  for (const platform::EmbeddedFile& file : files) {
    std::string name(ResourceName(file.name));
    if (name.empty()) continue;
    for (char& c : name) {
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

std::vector<std::string> IconNames() {
  return Names(platform::EmbeddedIcons());
}

std::vector<std::string> BitmapNames() {
  return Names(platform::EmbeddedBitmaps());
}

}  // namespace ui
