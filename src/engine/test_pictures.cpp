#include "engine/test_pictures.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

// floor(i x from / to) for i = 0, 1, 2, ... in turn, without a division for each step.
class NearestIndex {
 public:
  NearestIndex(int64_t from, int64_t to) : from_(from), to_(to) {}
  int64_t Next() {
    const int64_t index = index_;
    for (remainder_ += from_; remainder_ >= to_; remainder_ -= to_) ++index_;
    return index;
  }

 private:
  int64_t from_, to_;
  int64_t index_ = 0, remainder_ = 0;
};

// The nearest-neighbour resize of one row: output pixel x is the source row's pixel at byte
// offset columns[x]. When the picture is enlarged, every 16 output bytes come from at most 16
// source bytes, so a row is made 16 bytes at a time with one byte shuffle each (SSSE3 where the
// processor has it); otherwise pixel by pixel. A shuffle loads 16 bytes from where its first
// pixel is, so the source may be read up to 15 bytes past a row's end (kSourcePadding).
constexpr size_t kSourcePadding = 15;

class RowResizer {
 public:
  RowResizer(const size_t* columns, size_t width, size_t pixelBytes)
      : columns_(columns), width_(width), pixelBytes_(pixelBytes) {
#if defined(__x86_64__) || defined(__i386__)
    if (!__builtin_cpu_supports("ssse3")) return;
    const size_t chunks = width * pixelBytes / 16;
    chunks_.reset(new (std::nothrow) Chunk[chunks]);
    if (!chunks_) return;
    // The leading chunks that can be shuffled; the rest of the row goes pixel by pixel.
    size_t c = 0;
    for (; c < chunks && ShuffleOf(c, &chunks_[c]); ++c) {
    }
    chunkCount_ = c;
#endif
  }

  void Resize(uint8_t* out, const uint8_t* in) const {
    size_t x = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (chunkCount_ > 0) {
      ShuffleChunks(out, in);
      x = chunkCount_ * 16 / pixelBytes_;
      out += x * pixelBytes_;
    }
#endif
    switch (pixelBytes_) {
      case 1:
        return CopyPixels<1>(out, in, x);
      case 2:
        return CopyPixels<2>(out, in, x);
      case 3:
        return CopyPixels<3>(out, in, x);
      case 4:
        return CopyPixels<4>(out, in, x);
      default:
        for (; x < width_; ++x, out += pixelBytes_) std::memcpy(out, in + columns_[x], pixelBytes_);
    }
  }

 private:
  struct Chunk {
    size_t from;  // the source byte that shuffle index 0 stands for
    alignas(16) uint8_t shuffle[16];
  };

  // The pixel size is a constant here, so that the copy is a plain load and store rather than a
  // call of the library's memcpy for each pixel. Starts at pixel x (after a chunk's partial
  // pixel, which is copied again whole).
  template <size_t kPixelBytes>
  void CopyPixels(uint8_t* out, const uint8_t* in, size_t x) const {
    for (; x < width_; ++x, out += kPixelBytes) std::memcpy(out, in + columns_[x], kPixelBytes);
  }

#if defined(__x86_64__) || defined(__i386__)
  // Chunk c of the output row as 16 source bytes from the first pixel it touches and their
  // order; false when its bytes lie farther apart.
  bool ShuffleOf(size_t c, Chunk* chunk) const {
    size_t pixel = c * 16 / pixelBytes_;
    size_t component = c * 16 % pixelBytes_;
    chunk->from = columns_[pixel];
    for (size_t b = 0; b < 16; ++b) {
      const size_t offset = columns_[pixel] + component - chunk->from;
      if (offset >= 16) return false;
      chunk->shuffle[b] = static_cast<uint8_t>(offset);
      if (++component == pixelBytes_) {
        component = 0;
        ++pixel;
      }
    }
    return true;
  }

  __attribute__((target("ssse3"))) void ShuffleChunks(uint8_t* out, const uint8_t* in) const {
    for (size_t c = 0; c < chunkCount_; ++c, out += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + chunks_[c].from));
      const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(chunks_[c].shuffle));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(bytes, shuffle));
    }
  }
#endif

  const size_t* columns_;
  size_t width_;
  size_t pixelBytes_;
  std::unique_ptr<Chunk[]> chunks_;
  size_t chunkCount_ = 0;
};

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

PictureSearch LocateTestPicture(std::string_view typeName, std::string* path) {
  if (typeName.empty()) return PictureSearch::kNoName;
  std::string name = PictureFileName(typeName);
  if (name.empty()) return PictureSearch::kNoEntry;
  *path = common::TestPicturePath(name);
  if (PictureFileExists(*path)) return PictureSearch::kFound;
  std::string folder = common::TestPictureDirectory();
  if (common::ChooseFolder(folder, strings::kPicturePathTitle) != 1)
    return PictureSearch::kCancelled;
  common::SetSettingString(common::settings::kOptions, common::settings::kTestFilePath, folder);
  *path = JoinedWith(PictureFileName(typeName), folder);
  return PictureFileExists(*path) ? PictureSearch::kFound : PictureSearch::kMissing;
}

report::ResultCode FindTestPicture(std::string_view typeName, ui::EditBox* log, std::string* path) {
  switch (LocateTestPicture(typeName, path)) {
    case PictureSearch::kFound:
      return 0;
    case PictureSearch::kNoName:
      report::AppendLogString(log, strings::kUnknownSurfaceType, 1);
      return report::ERR_FILENOTFOUND;
    case PictureSearch::kNoEntry:
      report::AppendLogString(log, strings::kNoDataFile, 1);
      return report::ERR_FILENOTFOUND;
    case PictureSearch::kCancelled:
      return report::ERR_USERBREAK;
    case PictureSearch::kMissing:
      break;
  }
  report::AppendLogString(log, strings::kErrFileNotFound, 0);
  report::AppendLogText(log, *path, 1);
  return report::ERR_FILENOTFOUND;
}

namespace {

// Reads exactly `bytes` of the file into `into`; false when it cannot be opened, is shorter, or
// has anything after them.
bool ReadPicture(std::string_view path, uint8_t* into, size_t bytes) {
  platform::lz::LzFilePtr file;
  if (platform::lz::Open(path, &file) != 0) return false;
  size_t loaded = 0;
  while (loaded < bytes) {
    long n = platform::lz::Read(*file, into + loaded, bytes - loaded);
    if (n <= 0) return false;
    loaded += static_cast<size_t>(n);
  }
  uint8_t beyond;
  return platform::lz::Read(*file, &beyond, 1) == 0;
}

// Writes the 352 x 288 picture `source` (followed by kSourcePadding bytes) resized to width x
// height into `out`, nearest neighbour: output row y takes source row y x 288 / h, output pixel x
// source pixel x x 352 / w. False when there is no memory for the column map.
bool ResizePicture(const uint8_t* source, size_t pixelBytes, int64_t width, int64_t height,
                   uint8_t* out) {
  std::unique_ptr<size_t[]> columns(new (std::nothrow) size_t[static_cast<size_t>(width)]);
  if (!columns) return false;
  NearestIndex column(kSurfaceWidth, width);
  for (int64_t x = 0; x < width; ++x)
    columns[static_cast<size_t>(x)] = static_cast<size_t>(column.Next()) * pixelBytes;
  const size_t sourceRowBytes = kSurfaceWidth * pixelBytes;
  const size_t rowBytes = static_cast<size_t>(width) * pixelBytes;
  const RowResizer resizer(columns.get(), static_cast<size_t>(width), pixelBytes);
  int64_t previousRow = -1;
  NearestIndex sourceRow(kSurfaceHeight, height);
  for (int64_t y = 0; y < height; ++y, out += rowBytes) {
    const int64_t row = sourceRow.Next();
    if (row == previousRow) {
      std::memcpy(out, out - rowBytes, rowBytes);
      continue;
    }
    previousRow = row;
    resizer.Resize(out, source + static_cast<size_t>(row) * sourceRowBytes);
  }
  return true;
}

}  // namespace

report::ResultCode LoadTestPicture(const ddraw::DDSURFACEDESC& desc, TestDrawContext& context,
                                   std::string_view path) {
  ui::WaitCursor wait;
  const size_t expected = TestPictureBytes(desc);
  if (expected == 0 || context.testBufferPointer == nullptr || expected > context.testBufferBytes)
    return report::ERR_FILENOTFOUND;

  // A primary type draws the picture at the test mode's size, the others at 352 x 288 (the
  // hardware stretches them).
  int64_t width = kSurfaceWidth;
  int64_t height = kSurfaceHeight;
  if (SurfaceKind(desc) == ddraw::DDSCAPS_PRIMARYSURFACE) {
    width = int64_t{context.destRect.right} - context.destRect.left;
    height = int64_t{context.destRect.bottom} - context.destRect.top;
  }
  if (width == kSurfaceWidth && height == kSurfaceHeight)
    return ReadPicture(path, context.testBufferPointer, expected) ? 0 : report::ERR_FILENOTFOUND;

  // Resized from a copy of the file read aside; when that cannot be (fewer than 8 bits a pixel,
  // a size the buffer does not hold, no memory), the buffer is filled with copies of the picture
  // and the test runs with a warning.
  const int depth = PixelFormatBitDepth(desc.ddpfPixelFormat);
  const size_t pixelBytes = static_cast<size_t>(depth / 8);
  std::unique_ptr<uint8_t[]> source;
  if (depth % 8 == 0 && width > 0 && height > 0 &&
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * pixelBytes <=
          context.testBufferBytes)
    source.reset(new (std::nothrow) uint8_t[expected + kSourcePadding]);
  if (!source) {
    if (!ReadPicture(path, context.testBufferPointer, expected)) return report::ERR_FILENOTFOUND;
    TileBuffer(context, expected);
    return report::ERR_NOENLARGE;
  }
  std::memset(source.get() + expected, 0, kSourcePadding);
  if (!ReadPicture(path, source.get(), expected)) return report::ERR_FILENOTFOUND;
  if (!ResizePicture(source.get(), pixelBytes, width, height, context.testBufferPointer)) {
    std::memcpy(context.testBufferPointer, source.get(), expected);
    TileBuffer(context, expected);
    return report::ERR_NOENLARGE;
  }
  return 0;
}

}  // namespace engine
