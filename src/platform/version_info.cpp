// File version information of module files.
//
// Our own modules are ELF shared objects; vidprobe_stamp_version gives them a note named
// "VIDPROBE" of type 1 whose 16-byte description holds the file and product version as four
// 32-bit words in the file's byte order. The note is looked for in every note section (and in
// the section called ".note.vidprobe.version" whatever its type), then in every note segment.
//
// Windows files carry a VS_VERSIONINFO resource whose value is the VS_FIXEDFILEINFO block:
//  - PE (32- and 64-bit): the resource directory (data directory 2) is a three-level tree,
//    type -> name -> language; we take type RT_VERSION (16), its first name and first language,
//    and map the data entry's address to the file through the section table.
//  - NE (16-bit, as the original driver files were): the resource table lists resources by
//    type; we take the first resource of type RT_VERSION (0x8010). Its key is single-byte text.
//
// The file is read into memory (at most 64 MiB) and every offset and size taken from it is
// checked before use, so a damaged file gives false. The resource tree is walked exactly three
// levels deep, so a directory that points back at itself cannot make us loop.
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/module.h"
#include "platform/paths.h"

namespace platform::module {
namespace {

constexpr uint64_t kMaxFileSize = 64ull << 20;
constexpr uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
constexpr uint64_t kFixedFileInfoSize = 52;
constexpr char kVersionKey[] = "VS_VERSION_INFO";  // 15 characters and the terminating zero

// A bounds-checked view of some bytes in a given byte order.
class View {
 public:
  View(std::string_view bytes, bool bigEndian) : bytes_(bytes), big_(bigEndian) {}

  uint64_t size() const { return bytes_.size(); }
  bool Has(uint64_t offset, uint64_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  // The bytes [offset, offset + length), or false when they are not all there.
  bool Sub(uint64_t offset, uint64_t length, View* out) const {
    if (!Has(offset, length)) return false;
    *out = View(bytes_.substr(offset, length), big_);
    return true;
  }
  bool U8(uint64_t offset, uint8_t* out) const { return Get(offset, 1, out); }
  bool U16(uint64_t offset, uint16_t* out) const { return Get(offset, 2, out); }
  bool U32(uint64_t offset, uint32_t* out) const { return Get(offset, 4, out); }
  bool U64(uint64_t offset, uint64_t* out) const { return Get(offset, 8, out); }
  // Reads a 32-bit field in 32-bit files and a 64-bit one in 64-bit files.
  bool Word(uint64_t offset, bool is64, uint64_t* out) const {
    if (is64) return U64(offset, out);
    uint32_t value;
    if (!U32(offset, &value)) return false;
    *out = value;
    return true;
  }
  bool Equals(uint64_t offset, std::string_view text) const {
    return Has(offset, text.size()) && bytes_.substr(offset, text.size()) == text;
  }

 private:
  template <typename T>
  bool Get(uint64_t offset, unsigned length, T* out) const {
    if (!Has(offset, length)) return false;
    uint64_t value = 0;
    for (unsigned i = 0; i < length; ++i) {
      uint64_t byte = static_cast<unsigned char>(bytes_[offset + (big_ ? i : length - 1 - i)]);
      value = (value << 8) | byte;
    }
    *out = static_cast<T>(value);
    return true;
  }

  std::string_view bytes_;
  bool big_;
};

uint64_t AlignUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

// ---- ELF -------------------------------------------------------------------------------------

constexpr uint32_t kShtNote = 7;
constexpr uint32_t kPtNote = 4;
constexpr char kNoteSection[] = ".note.vidprobe.version";
constexpr char kNoteName[] = "VIDPROBE";  // with its terminating zero: namesz 9
constexpr uint32_t kNoteType = 1;
constexpr uint32_t kNoteDescSize = 16;

// Bounds the work a file full of empty notes or overlapping note sections can cause.
struct NoteBudget {
  uint64_t notesLeft = 1u << 20;
};

// Looks through the notes in [offset, offset + length) of the file.
bool ScanNotes(const View& file, uint64_t offset, uint64_t length, uint64_t alignment,
               NoteBudget* budget, FixedFileInfo* out) {
  View notes(std::string_view(), false);
  if (!file.Sub(offset, length, &notes)) return false;
  uint64_t align = alignment == 8 ? 8 : 4;
  uint64_t pos = 0;
  while (notes.Has(pos, 12) && budget->notesLeft > 0) {
    --budget->notesLeft;
    uint32_t nameSize = 0, descSize = 0, type = 0;
    notes.U32(pos, &nameSize);
    notes.U32(pos + 4, &descSize);
    notes.U32(pos + 8, &type);
    uint64_t name = pos + 12;
    uint64_t desc = AlignUp(name + nameSize, align);
    if (!notes.Has(name, nameSize) || !notes.Has(desc, descSize)) return false;
    if (nameSize == sizeof(kNoteName) && type == kNoteType && descSize == kNoteDescSize &&
        notes.Equals(name, std::string_view(kNoteName, sizeof(kNoteName)))) {
      uint32_t words[4];
      for (int i = 0; i < 4; ++i) notes.U32(desc + 4 * i, &words[i]);
      *out = FixedFileInfo{words[0], words[1], words[2], words[3]};
      return true;
    }
    pos = AlignUp(desc + descSize, align);
  }
  return false;
}

bool ReadElfVersion(std::string_view bytes, FixedFileInfo* out) {
  if (bytes.size() < 16 || bytes.substr(0, 4) !=
                               "\x7F"
                               "ELF")
    return false;
  uint8_t elfClass = static_cast<uint8_t>(bytes[4]);
  uint8_t encoding = static_cast<uint8_t>(bytes[5]);
  if ((elfClass != 1 && elfClass != 2) || (encoding != 1 && encoding != 2)) return false;
  const bool is64 = elfClass == 2;
  const View file(bytes, encoding == 2);

  uint64_t phoff, shoff;
  uint16_t phentsize, phnum, shentsize, shnum, shstrndx;
  const uint64_t minPhent = is64 ? 56 : 32;
  const uint64_t minShent = is64 ? 64 : 40;
  if (is64) {
    if (!file.U64(0x20, &phoff) || !file.U64(0x28, &shoff) || !file.U16(0x36, &phentsize) ||
        !file.U16(0x38, &phnum) || !file.U16(0x3A, &shentsize) || !file.U16(0x3C, &shnum) ||
        !file.U16(0x3E, &shstrndx))
      return false;
  } else {
    uint32_t ph32, sh32;
    if (!file.U32(0x1C, &ph32) || !file.U32(0x20, &sh32) || !file.U16(0x2A, &phentsize) ||
        !file.U16(0x2C, &phnum) || !file.U16(0x2E, &shentsize) || !file.U16(0x30, &shnum) ||
        !file.U16(0x32, &shstrndx))
      return false;
    phoff = ph32;
    shoff = sh32;
  }

  NoteBudget budget;
  // Section headers: sh_name 0, sh_type 4, then offset, size and alignment by class.
  const uint64_t shOffsetField = is64 ? 24 : 16;
  const uint64_t shSizeField = is64 ? 32 : 20;
  const uint64_t shAlignField = is64 ? 48 : 32;
  if (shoff != 0 && shentsize >= minShent && file.Has(shoff, shentsize)) {
    uint64_t count = shnum;
    uint64_t stringIndex = shstrndx;
    if (count == 0) file.Word(shoff + shSizeField, is64, &count);  // extended numbering
    if (stringIndex == 0xFFFF) {
      uint32_t link;
      if (file.U32(shoff + (is64 ? 40 : 24), &link)) stringIndex = link;
    }
    uint64_t fit = (file.size() - shoff) / shentsize;
    if (count > fit) count = fit;
    View names(std::string_view(), false);
    bool haveNames = false;
    if (stringIndex < count) {
      uint64_t namesOffset, namesSize;
      uint64_t header = shoff + stringIndex * shentsize;
      haveNames = file.Word(header + shOffsetField, is64, &namesOffset) &&
                  file.Word(header + shSizeField, is64, &namesSize) &&
                  file.Sub(namesOffset, namesSize, &names);
    }
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t header = shoff + i * shentsize;
      uint32_t nameIndex, type;
      uint64_t offset, size, align;
      if (!file.U32(header, &nameIndex) || !file.U32(header + 4, &type) ||
          !file.Word(header + shOffsetField, is64, &offset) ||
          !file.Word(header + shSizeField, is64, &size) ||
          !file.Word(header + shAlignField, is64, &align))
        break;
      bool named = haveNames &&
                   names.Equals(nameIndex, std::string_view(kNoteSection, sizeof(kNoteSection)));
      if ((type == kShtNote || named) && ScanNotes(file, offset, size, align, &budget, out))
        return true;
    }
  }
  // Program headers: p_type 0, then offset, file size and alignment by class.
  const uint64_t phOffsetField = is64 ? 8 : 4;
  const uint64_t phSizeField = is64 ? 32 : 16;
  const uint64_t phAlignField = is64 ? 48 : 28;
  if (phoff != 0 && phentsize >= minPhent && file.Has(phoff, phentsize)) {
    uint64_t count = phnum;
    uint64_t fit = (file.size() - phoff) / phentsize;
    if (count > fit) count = fit;
    for (uint64_t i = 0; i < count; ++i) {
      uint64_t header = phoff + i * phentsize;
      uint32_t type;
      uint64_t offset, size, align;
      if (!file.U32(header, &type) || !file.Word(header + phOffsetField, is64, &offset) ||
          !file.Word(header + phSizeField, is64, &size) ||
          !file.Word(header + phAlignField, is64, &align))
        break;
      if (type == kPtNote && ScanNotes(file, offset, size, align, &budget, out)) return true;
    }
  }
  return false;
}

// ---- VS_VERSIONINFO --------------------------------------------------------------------------

// The root block of a version resource: wLength, wValueLength, [wType,] the key
// "VS_VERSION_INFO" (UTF-16 in PE files, single-byte in NE files), padding to a 32-bit boundary,
// then VS_FIXEDFILEINFO. Always little-endian.
bool ParseVersionInfo(const View& block, bool wide, FixedFileInfo* out) {
  uint16_t length, valueLength;
  if (!block.U16(0, &length) || !block.U16(2, &valueLength)) return false;
  uint64_t key = wide ? 6 : 4;
  const uint64_t keyChars = sizeof(kVersionKey);  // with the terminating zero
  for (uint64_t i = 0; i < keyChars; ++i) {
    if (wide) {
      uint16_t c;
      if (!block.U16(key + 2 * i, &c) || c != static_cast<unsigned char>(kVersionKey[i]))
        return false;
    } else {
      uint8_t c;
      if (!block.U8(key + i, &c) || c != static_cast<unsigned char>(kVersionKey[i])) return false;
    }
  }
  uint64_t value = AlignUp(key + keyChars * (wide ? 2 : 1), 4);
  if (valueLength < kFixedFileInfoSize || length > block.size() ||
      value + kFixedFileInfoSize > length)
    return false;
  uint32_t signature;
  FixedFileInfo info;
  if (!block.U32(value, &signature) || signature != kFixedFileInfoSignature ||
      !block.U32(value + 8, &info.fileVersionMs) || !block.U32(value + 12, &info.fileVersionLs) ||
      !block.U32(value + 16, &info.productVersionMs) ||
      !block.U32(value + 20, &info.productVersionLs))
    return false;
  *out = info;
  return true;
}

// ---- PE --------------------------------------------------------------------------------------

constexpr uint32_t kRtVersion = 16;
constexpr uint32_t kHighBit = 0x80000000u;

class PeSections {
 public:
  PeSections(const View& file, uint64_t table, uint16_t count)
      : file_(file), table_(table), count_(count) {}

  // The file bytes from an address to the end of the section's data that holds it.
  bool Map(uint32_t rva, View* out) const {
    for (uint64_t i = 0; i < count_; ++i) {
      uint64_t header = table_ + i * 40;
      uint32_t virtualSize, address, rawSize, rawPointer;
      if (!file_.U32(header + 8, &virtualSize) || !file_.U32(header + 12, &address) ||
          !file_.U32(header + 16, &rawSize) || !file_.U32(header + 20, &rawPointer))
        return false;
      uint64_t span = virtualSize != 0 ? virtualSize : rawSize;
      if (rva < address || rva - address >= span || rva - address >= rawSize) continue;
      uint64_t offset = uint64_t{rawPointer} + (rva - address);
      uint64_t available = rawSize - (rva - address);
      if (offset > file_.size()) return false;
      if (available > file_.size() - offset) available = file_.size() - offset;
      return file_.Sub(offset, available, out);
    }
    return false;
  }

 private:
  const View& file_;
  uint64_t table_;
  uint16_t count_;
};

// One entry of a resource directory: its name or id, and where it leads.
struct ResourceEntry {
  uint32_t name;
  uint32_t target;
};

bool ResourceEntryAt(const View& resources, uint64_t directory, uint64_t index,
                     ResourceEntry* out) {
  uint16_t named, ids;
  if (!resources.U16(directory + 12, &named) || !resources.U16(directory + 14, &ids) ||
      index >= uint64_t{named} + ids)
    return false;
  uint64_t entry = directory + 16 + index * 8;
  return resources.U32(entry, &out->name) && resources.U32(entry + 4, &out->target);
}

bool ReadPeVersion(const View& file, uint64_t pe, FixedFileInfo* out) {
  const uint64_t coff = pe + 4;
  uint16_t sectionCount, optionalSize, magic;
  if (!file.U16(coff + 2, &sectionCount) || !file.U16(coff + 16, &optionalSize)) return false;
  const uint64_t optional = coff + 20;
  if (!file.U16(optional, &magic)) return false;
  uint64_t countField, directories;
  if (magic == 0x10B) {  // PE32
    countField = 92;
    directories = 96;
  } else if (magic == 0x20B) {  // PE32+
    countField = 108;
    directories = 112;
  } else {
    return false;
  }
  uint32_t directoryCount, resourceRva;
  const uint64_t resourceField = directories + 2 * 8;
  if (!file.U32(optional + countField, &directoryCount) || directoryCount < 3 ||
      resourceField + 8 > optionalSize || !file.U32(optional + resourceField, &resourceRva) ||
      resourceRva == 0)
    return false;
  const uint64_t table = optional + optionalSize;
  if (!file.Has(table, uint64_t{sectionCount} * 40)) return false;
  PeSections sections(file, table, sectionCount);

  // Directory offsets count from the start of the resource directory.
  View resources(std::string_view(), false);
  if (!sections.Map(resourceRva, &resources)) return false;
  uint64_t directory = 0;
  ResourceEntry entry{};
  bool found = false;
  for (uint64_t i = 0; ResourceEntryAt(resources, directory, i, &entry); ++i) {
    if ((entry.name & kHighBit) == 0 && entry.name == kRtVersion) {
      found = true;
      break;
    }
  }
  // Type -> first name -> first language: two subdirectories, then a data entry.
  if (!found || (entry.target & kHighBit) == 0) return false;
  directory = entry.target & ~kHighBit;
  if (!ResourceEntryAt(resources, directory, 0, &entry) || (entry.target & kHighBit) == 0)
    return false;
  directory = entry.target & ~kHighBit;
  if (!ResourceEntryAt(resources, directory, 0, &entry) || (entry.target & kHighBit) != 0)
    return false;
  uint32_t dataRva, dataSize;
  if (!resources.U32(entry.target, &dataRva) || !resources.U32(entry.target + 4, &dataSize))
    return false;
  View data(std::string_view(), false), block(std::string_view(), false);
  return sections.Map(dataRva, &data) && data.Sub(0, dataSize, &block) &&
         ParseVersionInfo(block, true, out);
}

// ---- NE --------------------------------------------------------------------------------------

constexpr uint16_t kNeRtVersion = 0x8010;

bool ReadNeVersion(const View& file, uint64_t ne, FixedFileInfo* out) {
  uint16_t tableOffset, alignShift;
  if (!file.U16(ne + 0x24, &tableOffset)) return false;
  uint64_t pos = ne + tableOffset;
  if (!file.U16(pos, &alignShift) || alignShift > 15) return false;
  pos += 2;
  for (;;) {
    uint16_t typeId, count;
    if (!file.U16(pos, &typeId) || typeId == 0 || !file.U16(pos + 2, &count)) return false;
    const uint64_t names = pos + 8;  // after type id, count and a reserved double word
    if (typeId == kNeRtVersion) {
      uint16_t offset, length;
      if (count == 0 || !file.U16(names, &offset) || !file.U16(names + 2, &length)) return false;
      View block(std::string_view(), false);
      return file.Sub(uint64_t{offset} << alignShift, uint64_t{length} << alignShift, &block) &&
             ParseVersionInfo(block, false, out);
    }
    pos = names + uint64_t{count} * 12;
  }
}

bool ReadWindowsVersion(std::string_view bytes, FixedFileInfo* out) {
  const View file(bytes, false);
  uint32_t header;
  if (!file.Equals(0, "MZ") || !file.U32(0x3C, &header)) return false;
  if (file.Equals(header, std::string_view("PE\0\0", 4))) return ReadPeVersion(file, header, out);
  if (file.Equals(header, "NE")) return ReadNeVersion(file, header, out);
  return false;
}

// The file's bytes, when it is a regular file of a sane size.
bool ReadModuleFile(const std::string& path, std::string* out) {
  struct stat st;
  if (stat(OsPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<uint64_t>(st.st_size) > kMaxFileSize)
    return false;
  files::File file;
  if (!file.Open(path, files::File::Mode::Read)) return false;
  std::string data;
  char chunk[65536];
  for (;;) {
    long n = file.Read(chunk, sizeof(chunk));
    if (n < 0) return false;
    if (n == 0) break;
    if (data.size() + static_cast<size_t>(n) > kMaxFileSize) return false;  // it grew
    data.append(chunk, static_cast<size_t>(n));
  }
  *out = std::move(data);
  return true;
}

}  // namespace

bool ReadFileVersion(std::string_view fileName, FixedFileInfo* out) {
  if (out == nullptr) return false;
  try {
    std::string path = FindModuleFile(fileName);
    std::string bytes;
    if (path.empty() || !ReadModuleFile(path, &bytes)) return false;
    FixedFileInfo info;
    if (!ReadElfVersion(bytes, &info) && !ReadWindowsVersion(bytes, &info)) return false;
    *out = info;
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace platform::module
