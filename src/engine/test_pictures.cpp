#include "engine/test_pictures.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "common/config_file.h"
#include "common/dialog_support.h"
#include "common/file_search.h"
#include "common/path_ops.h"
#include "common/settings.h"
#include "engine/surface_types.h"
#include "platform/lz.h"
#include "platform/string_ids.h"
#include "platform/ui/ui.h"
#include "report/result_log.h"

namespace engine {
namespace {

// Picture file names are read with room for 150 characters.
constexpr size_t kFileNameBuffer = 150;

// The file name of a type in "TESTFILES", else in "NOTESTFILES"; empty when neither has one.
std::string PictureFileName(std::string_view typeName) {
  const platform::profile::Snapshot config = common::ReadConfigFile();
  std::string name = config.GetString(common::ini::kTestFiles, typeName, "", kFileNameBuffer);
  if (name.empty())
    name = config.GetString(common::ini::kNoTestFiles, typeName, "", kFileNameBuffer);
  return name;
}

std::string JoinedWith(std::string name, std::string_view folder) {
  common::PrefixDirectory(name, folder);
  return name;
}

// One output row of the nearest-neighbour resize: each pixel copied from the source row at its
// column's byte offset. The pixel size is a constant here, so that the copy is a plain load and
// store rather than a call of the library's memcpy for each pixel.
template <size_t kPixelBytes>
void CopyMappedRow(uint8_t* out, const uint8_t* in, const size_t* columns, size_t width) {
  for (size_t x = 0; x < width; ++x, out += kPixelBytes)
    std::memcpy(out, in + columns[x], kPixelBytes);
}

void CopyMappedRow(uint8_t* out, const uint8_t* in, const size_t* columns, size_t width,
                   size_t pixelBytes) {
  switch (pixelBytes) {
    case 1:
      return CopyMappedRow<1>(out, in, columns, width);
    case 2:
      return CopyMappedRow<2>(out, in, columns, width);
    case 3:
      return CopyMappedRow<3>(out, in, columns, width);
    case 4:
      return CopyMappedRow<4>(out, in, columns, width);
    default:
      for (size_t x = 0; x < width; ++x, out += pixelBytes)
        std::memcpy(out, in + columns[x], pixelBytes);
  }
}

bool PictureFileExists(const std::string& path) {
  return common::FileExists(path, nullptr) == 1;
}

// Fills the buffer beyond the picture's loadedBytes with copies of it, the last one cut.
void TileBuffer(TestDrawContext& context, size_t loadedBytes) {
  if (loadedBytes == 0) return;
  uint8_t* buffer = context.testBufferPointer;
  for (size_t at = loadedBytes; at < context.testBufferBytes; at += loadedBytes)
    std::memcpy(buffer + at, buffer, std::min(loadedBytes, context.testBufferBytes - at));
}

}  // namespace

size_t TestPictureBytes(const ddraw::DDSURFACEDESC& desc) {
  return static_cast<size_t>(PixelFormatBitDepth(desc.ddpfPixelFormat)) * kSurfaceWidth *
         kSurfaceHeight / 8;
}

report::ResultCode FindTestPicture(std::string_view typeName, ui::EditBox* log, std::string* path) {
  if (typeName.empty()) {
    report::AppendLogString(log, strings::kUnknownSurfaceType, 1);
    return report::ERR_FILENOTFOUND;
  }
  std::string name = PictureFileName(typeName);
  if (name.empty()) {
    report::AppendLogString(log, strings::kNoDataFile, 1);
    return report::ERR_FILENOTFOUND;
  }
  *path = common::TestPicturePath(name);
  if (!PictureFileExists(*path)) {
    std::string folder = common::TestPictureDirectory();
    if (common::ChooseFolder(folder, strings::kPicturePathTitle) != 1) return report::ERR_USERBREAK;
    common::SetSettingString(common::settings::kOptions, common::settings::kTestFilePath, folder);
    *path = JoinedWith(PictureFileName(typeName), folder);
  }
  if (!PictureFileExists(*path)) {
    report::AppendLogString(log, strings::kErrFileNotFound, 0);
    report::AppendLogText(log, *path, 1);
    return report::ERR_FILENOTFOUND;
  }
  return 0;
}

report::ResultCode LoadTestPicture(const ddraw::DDSURFACEDESC& desc, TestDrawContext& context,
                                   std::string_view path) {
  ui::WaitCursor wait;
  const size_t expected = TestPictureBytes(desc);
  if (expected == 0 || context.testBufferPointer == nullptr || expected > context.testBufferBytes)
    return report::ERR_FILENOTFOUND;
  platform::lz::LzFilePtr file;
  if (platform::lz::Open(path, &file) != 0) return report::ERR_FILENOTFOUND;
  size_t loaded = 0;
  while (loaded < expected) {
    long n = platform::lz::Read(*file, context.testBufferPointer + loaded, expected - loaded);
    if (n < 0) return report::ERR_FILENOTFOUND;
    if (n == 0) break;
    loaded += static_cast<size_t>(n);
  }
  // A file of the right length has nothing after the picture.
  uint8_t beyond;
  if (loaded != expected || platform::lz::Read(*file, &beyond, 1) != 0)
    return report::ERR_FILENOTFOUND;
  file.reset();
  return ScaleTestPicture(desc, context, loaded) ? 0 : report::ERR_NOENLARGE;
}

bool ScaleTestPicture(const ddraw::DDSURFACEDESC& desc, TestDrawContext& context,
                      size_t loadedBytes) {
  int64_t width = kSurfaceWidth;
  int64_t height = kSurfaceHeight;
  if (SurfaceKind(desc) == ddraw::DDSCAPS_PRIMARYSURFACE) {
    width = int64_t{context.destRect.right} - context.destRect.left;
    height = int64_t{context.destRect.bottom} - context.destRect.top;
  }
  if (width == kSurfaceWidth && height == kSurfaceHeight) return true;

  const int depth = PixelFormatBitDepth(desc.ddpfPixelFormat);
  const size_t pixelBytes = static_cast<size_t>(depth / 8);
  const size_t rowBytes = static_cast<size_t>(std::max<int64_t>(width, 0)) * pixelBytes;
  const size_t rows = static_cast<size_t>(std::max<int64_t>(height, 0));
  std::unique_ptr<uint8_t[]> source;
  std::unique_ptr<size_t[]> columns;  // the source byte offset of each output pixel of a row
  if (depth % 8 == 0 && loadedBytes <= context.testBufferBytes && width > 0 && height > 0 &&
      rowBytes * rows <= context.testBufferBytes) {
    source.reset(new (std::nothrow) uint8_t[loadedBytes]());
    columns.reset(new (std::nothrow) size_t[static_cast<size_t>(width)]);
  }
  if (!source || !columns) {
    TileBuffer(context, loadedBytes);
    return false;
  }
  std::memcpy(source.get(), context.testBufferPointer, loadedBytes);
  for (int64_t x = 0; x < width; ++x)
    columns[static_cast<size_t>(x)] = static_cast<size_t>(x * kSurfaceWidth / width) * pixelBytes;
  const size_t sourceRowBytes = kSurfaceWidth * pixelBytes;
  uint8_t* out = context.testBufferPointer;
  int64_t previousRow = -1;
  for (int64_t y = 0; y < height; ++y, out += rowBytes) {
    const int64_t row = y * kSurfaceHeight / height;
    if (row == previousRow) {
      std::memcpy(out, out - rowBytes, rowBytes);
      continue;
    }
    previousRow = row;
    CopyMappedRow(out, source.get() + static_cast<size_t>(row) * sourceRowBytes, columns.get(),
                  static_cast<size_t>(width), pixelBytes);
  }
  return true;
}

}  // namespace engine
