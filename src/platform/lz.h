// Files that may be stored compressed in the SZDD format ("LZ" expansion). A compressed file is
// expanded as it is opened; a plain file is read as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace platform::lz {

// Errors, with the published LZERROR numbers.
inline constexpr int kErrorBadInHandle = -1;  // the file cannot be opened or read
inline constexpr int kErrorRead = -3;         // a compressed file is corrupt or truncated
inline constexpr int kErrorGlobalAlloc = -5;  // no memory for the expanded data
inline constexpr int kErrorBadValue = -7;     // bad argument
inline constexpr int kErrorUnknownAlg = -8;   // a compression method we do not know

class LzFile;
struct LzFileDeleter {
  void operator()(LzFile* file) const;
};
// The file is closed when the pointer lets it go.
using LzFilePtr = std::unique_ptr<LzFile, LzFileDeleter>;

// Opens a file (name through ResolvePath()). Returns 0 and the file, or a negative error.
int Open(std::string_view fileName, LzFilePtr* out);

// Reads up to size bytes from the current position; the number of bytes read (0 at the end), or a
// negative error.
long Read(LzFile& file, void* buffer, size_t size);

// The expanded size, and whether the file was compressed.
uint64_t ExpandedSize(const LzFile& file);
bool WasCompressed(const LzFile& file);

}  // namespace platform::lz
