// LZ expansion of SZDD files with libmspack, entirely in memory.
//
// An SZDD file starts with a 14-byte header: the magic "SZDD" 88 F0 27 33, the method ('A', the
// only one there is), the missing last character of the file name, and the expanded length
// (32 bits, little-endian). A file without the magic is a plain file and is read as it stands.
//
// A compressed file is expanded completely when it is opened. The decompressor is handed the
// compressed bytes and an output buffer of exactly the length the header gives; it ends when the
// input ends, so a truncated file shows itself by expanding to less than that length. Before any
// memory is taken, the length is checked against what the compressed bytes can possibly expand
// to: a control byte and eight two-byte references (17 bytes) give at most 8 x 18 = 144 bytes.
#include "platform/lz.h"

#include <mspack.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"

namespace platform::lz {

class LzFile {
 public:
  bool compressed = false;
  uint64_t size = 0;
  uint64_t position = 0;
  std::vector<unsigned char> expanded;  // compressed files: the whole content
  files::File plain;                    // plain files: read as we go, after the header bytes
  std::string prefix;                   // the bytes read to tell whether the file is compressed
};

void LzFileDeleter::operator()(LzFile* file) const {
  delete file;
}

namespace {

constexpr unsigned char kMagic[8] = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33};
constexpr size_t kHeaderSize = 14;
constexpr unsigned char kMethodA = 'A';
constexpr uint64_t kMaxExpandedSize = 256ull << 20;

// Reads until size bytes are in or the file ends; false on a read error.
bool ReadFully(files::File& file, void* buffer, size_t size, size_t* got) {
  *got = 0;
  auto* out = static_cast<unsigned char*>(buffer);
  while (*got < size) {
    long n = file.Read(out + *got, size - *got);
    if (n < 0) return false;
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
  return true;
}

// ---- libmspack on memory ---------------------------------------------------------------------
// The "file names" handed to libmspack are pointers to these buffers.

struct MemoryFile {
  const unsigned char* input = nullptr;  // reading
  size_t inputSize = 0;
  unsigned char* output = nullptr;  // writing, never beyond capacity
  size_t capacity = 0;
  size_t position = 0;  // read or write position
};

MemoryFile* AsMemory(mspack_file* file) {
  return reinterpret_cast<MemoryFile*>(file);
}

mspack_file* MemoryOpen(mspack_system*, const char* name, int mode) {
  auto* file = reinterpret_cast<MemoryFile*>(const_cast<char*>(name));
  if (file == nullptr) return nullptr;
  bool reading = file->input != nullptr;
  if (reading != (mode == MSPACK_SYS_OPEN_READ)) return nullptr;
  file->position = 0;
  return reinterpret_cast<mspack_file*>(file);
}

void MemoryClose(mspack_file*) {}

int MemoryRead(mspack_file* handle, void* buffer, int bytes) {
  MemoryFile* file = AsMemory(handle);
  if (file->input == nullptr || bytes < 0) return -1;
  size_t n = std::min(static_cast<size_t>(bytes), file->inputSize - file->position);
  if (n > 0) std::memcpy(buffer, file->input + file->position, n);
  file->position += n;
  return static_cast<int>(n);
}

int MemoryWrite(mspack_file* handle, void* buffer, int bytes) {
  MemoryFile* file = AsMemory(handle);
  if (file->input != nullptr || bytes < 0) return -1;
  // More than the header promised: the data is corrupt.
  if (static_cast<size_t>(bytes) > file->capacity - file->position) return -1;
  if (bytes > 0) std::memcpy(file->output + file->position, buffer, static_cast<size_t>(bytes));
  file->position += static_cast<size_t>(bytes);
  return bytes;
}

int MemorySeek(mspack_file* handle, off_t offset, int mode) {
  MemoryFile* file = AsMemory(handle);
  size_t size = file->input != nullptr ? file->inputSize : file->position;
  off_t base = 0;
  if (mode == MSPACK_SYS_SEEK_CUR) {
    base = static_cast<off_t>(file->position);
  } else if (mode == MSPACK_SYS_SEEK_END) {
    base = static_cast<off_t>(size);
  } else if (mode != MSPACK_SYS_SEEK_START) {
    return -1;
  }
  if (offset < -base || offset > static_cast<off_t>(size) - base) return -1;
  file->position = static_cast<size_t>(base + offset);
  return 0;
}

off_t MemoryTell(mspack_file* handle) {
  return static_cast<off_t>(AsMemory(handle)->position);
}

void MemoryMessage(mspack_file*, const char*, ...) {}

void* MemoryAlloc(mspack_system*, size_t bytes) {
  return std::malloc(bytes);
}

void MemoryFree(void* pointer) {
  std::free(pointer);
}

void MemoryCopy(void* source, void* destination, size_t bytes) {
  std::memcpy(destination, source, bytes);
}

mspack_system kMemorySystem = {MemoryOpen, MemoryClose, MemoryRead,    MemoryWrite,
                               MemorySeek, MemoryTell,  MemoryMessage, MemoryAlloc,
                               MemoryFree, MemoryCopy,  nullptr};

// Expands a whole SZDD file (header included) into expanded, which is already sized to the
// header's length.
int Expand(const std::string& compressed, std::vector<unsigned char>* expanded) {
  int selftest;
  MSPACK_SYS_SELFTEST(selftest);
  if (selftest != MSPACK_ERR_OK) return kErrorRead;
  msszdd_decompressor* decompressor = mspack_create_szdd_decompressor(&kMemorySystem);
  if (decompressor == nullptr) return kErrorGlobalAlloc;
  MemoryFile input;
  input.input = reinterpret_cast<const unsigned char*>(compressed.data());
  input.inputSize = compressed.size();
  MemoryFile output;
  output.output = expanded->data();
  output.capacity = expanded->size();
  int result = 0;
  msszddd_header* header = decompressor->open(decompressor, reinterpret_cast<const char*>(&input));
  int status = header == nullptr ? decompressor->last_error(decompressor)
                                 : decompressor->extract(decompressor, header,
                                                         reinterpret_cast<const char*>(&output));
  if (status == MSPACK_ERR_NOMEMORY) {
    result = kErrorGlobalAlloc;
  } else if (header == nullptr || status != MSPACK_ERR_OK ||
             header->length != static_cast<off_t>(expanded->size()) ||
             output.position != expanded->size()) {
    result = kErrorRead;
  }
  if (header != nullptr) decompressor->close(decompressor, header);
  mspack_destroy_szdd_decompressor(decompressor);
  return result;
}

int OpenImpl(std::string_view fileName, LzFilePtr* out) {
  std::string path = ResolvePath(fileName);
  std::unique_ptr<LzFile> file(new (std::nothrow) LzFile);
  if (file == nullptr) return kErrorGlobalAlloc;
  if (path.empty() || !file->plain.Open(path, files::File::Mode::Read)) return kErrorBadInHandle;

  struct stat st;
  if (stat(path.c_str(), &st) != 0) return kErrorBadInHandle;
  const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
  unsigned char header[kHeaderSize];
  size_t got;
  if (!ReadFully(file->plain, header, sizeof(header), &got)) return kErrorBadInHandle;
  if (got < sizeof(kMagic) || std::memcmp(header, kMagic, sizeof(kMagic)) != 0) {
    file->prefix.assign(reinterpret_cast<const char*>(header), got);
    file->size = std::max<uint64_t>(fileSize, got);
    *out = LzFilePtr(file.release());
    return 0;
  }

  if (got < kHeaderSize) return kErrorRead;
  if (header[8] != kMethodA) return kErrorUnknownAlg;
  uint64_t length = uint64_t{header[10]} | uint64_t{header[11]} << 8 | uint64_t{header[12]} << 16 |
                    uint64_t{header[13]} << 24;
  if (length > kMaxExpandedSize) return kErrorRead;

  // The compressed data needs no more than one control byte per eight literals (and a stray
  // control byte at the end); whatever follows is not read.
  uint64_t payloadLimit = length + length / 8 + 16;
  payloadLimit = std::min(payloadLimit, fileSize > kHeaderSize ? fileSize - kHeaderSize : 0);
  std::string compressed(reinterpret_cast<const char*>(header), kHeaderSize);
  compressed.resize(kHeaderSize + payloadLimit);
  if (!ReadFully(file->plain, compressed.data() + kHeaderSize, payloadLimit, &got))
    return kErrorBadInHandle;
  compressed.resize(kHeaderSize + got);
  file->plain.Close();
  if (length > uint64_t{got} * 9 + 144) return kErrorRead;  // cannot expand that far

  // An empty file has nothing to expand (and the decompressor takes a length of 0 as "no
  // limit", so it is not asked).
  if (length > 0) {
    file->expanded.resize(length);
    int result = Expand(compressed, &file->expanded);
    if (result != 0) return result;
  }
  file->compressed = true;
  file->size = length;
  *out = LzFilePtr(file.release());
  return 0;
}

}  // namespace

int Open(std::string_view fileName, LzFilePtr* out) {
  if (out == nullptr) return kErrorBadValue;
  out->reset();
  try {
    return OpenImpl(fileName, out);
  } catch (const std::bad_alloc&) {
    return kErrorGlobalAlloc;
  } catch (...) {
    return kErrorBadInHandle;
  }
}

long Read(LzFile& file, void* buffer, size_t size) {
  if (size == 0) return 0;
  if (buffer == nullptr) return kErrorBadValue;
  size = std::min<size_t>(size, LONG_MAX);
  auto* out = static_cast<unsigned char*>(buffer);
  if (file.compressed) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(size, file.size - file.position));
    if (n > 0) std::memcpy(out, file.expanded.data() + file.position, n);
    file.position += n;
    return static_cast<long>(n);
  }
  size_t done = 0;
  if (file.position < file.prefix.size()) {
    done = std::min(size, file.prefix.size() - static_cast<size_t>(file.position));
    std::memcpy(out, file.prefix.data() + file.position, done);
  }
  size_t got = 0;
  if (done < size && !ReadFully(file.plain, out + done, size - done, &got))
    return kErrorBadInHandle;
  file.position += done + got;
  return static_cast<long>(done + got);
}

uint64_t ExpandedSize(const LzFile& file) {
  return file.size;
}

bool WasCompressed(const LzFile& file) {
  return file.compressed;
}

}  // namespace platform::lz
