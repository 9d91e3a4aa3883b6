// Modules: loading by name and path, damaged and replaced modules, exports, and version
// information of ELF, PE and NE files.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/module.h"
#include "support/temp_dir.h"

// Comparison and printing for the expectations (found by argument-dependent lookup).
namespace platform::module {

bool operator==(const FixedFileInfo& a, const FixedFileInfo& b) {
  return a.fileVersionMs == b.fileVersionMs && a.fileVersionLs == b.fileVersionLs &&
         a.productVersionMs == b.productVersionMs && a.productVersionLs == b.productVersionLs;
}

std::ostream& operator<<(std::ostream& out, const FixedFileInfo& v) {
  return out << std::hex << "{file " << v.fileVersionMs << ":" << v.fileVersionLs << ", product "
             << v.productVersionMs << ":" << v.productVersionLs << "}" << std::dec;
}

}  // namespace platform::module

namespace {

using platform::module::FixedFileInfo;
namespace module = platform::module;

const std::string kVersionedModule = VIDPROBE_FIXTURE_VERSIONED_MODULE;  // 3.10, build 7.2
const std::string kPlainModule = VIDPROBE_FIXTURE_PLAIN_MODULE;          // no version

const FixedFileInfo kFixtureVersion{0x0003000A, 0x00070002, 0x0003000A, 0x00070002};
// Versions the generated files carry: file and product version differ, so a mix-up shows.
const FixedFileInfo kBuiltVersion{0x00020005, 0x00010003, 0x00040001, 0x00090008};

// ---- Building files byte by byte -------------------------------------------------------------

void Put(std::string* bytes, size_t offset, uint64_t value, int size, bool bigEndian = false) {
  if (bytes->size() < offset + size) bytes->resize(offset + size, '\0');
  for (int i = 0; i < size; ++i) {
    int shift = 8 * (bigEndian ? size - 1 - i : i);
    (*bytes)[offset + i] = static_cast<char>((value >> shift) & 0xFF);
  }
}

void PutText(std::string* bytes, size_t offset, std::string_view text) {
  if (bytes->size() < offset + text.size()) bytes->resize(offset + text.size(), '\0');
  bytes->replace(offset, text.size(), text);
}

// VS_FIXEDFILEINFO: signature, structure version, file version, product version, then flags,
// OS, type and date, which the reader does not use.
void PutFixedFileInfo(std::string* bytes, size_t offset, const FixedFileInfo& v) {
  Put(bytes, offset, 0xFEEF04BD, 4);
  Put(bytes, offset + 4, 0x00010000, 4);
  Put(bytes, offset + 8, v.fileVersionMs, 4);
  Put(bytes, offset + 12, v.fileVersionLs, 4);
  Put(bytes, offset + 16, v.productVersionMs, 4);
  Put(bytes, offset + 20, v.productVersionLs, 4);
  PutText(bytes, offset + 24, std::string(28, '\0'));
}

// A PE file with one section, .rsrc, holding a version resource, and where its fields are.
struct PeFile {
  std::string bytes;
  size_t peHeader, optionalHeader, resourceDirectoryField, sectionTable;
  size_t resources, typeEntry, nameEntry, languageEntry, dataEntry, versionBlock, fixedInfo;
};

PeFile BuildPe(bool pe32Plus, const FixedFileInfo& version) {
  PeFile pe;
  std::string& b = pe.bytes;
  // DOS header: "MZ", and at 0x3C where the PE header is.
  PutText(&b, 0, "MZ");
  pe.peHeader = 0x40;
  Put(&b, 0x3C, pe.peHeader, 4);
  PutText(&b, pe.peHeader, std::string_view("PE\0\0", 4));
  // COFF header: machine, one section, optional header size, characteristics (a DLL).
  const size_t coff = pe.peHeader + 4;
  const size_t optionalSize = pe32Plus ? 240 : 224;
  Put(&b, coff, pe32Plus ? 0x8664 : 0x14C, 2);
  Put(&b, coff + 2, 1, 2);
  Put(&b, coff + 16, optionalSize, 2);
  Put(&b, coff + 18, 0x2102, 2);
  // Optional header: magic, section and file alignment, then 16 data directories. Fields the
  // reader does not use stay zero.
  pe.optionalHeader = coff + 20;
  const size_t directories = pe.optionalHeader + (pe32Plus ? 112 : 96);
  Put(&b, pe.optionalHeader, pe32Plus ? 0x20B : 0x10B, 2);
  Put(&b, pe.optionalHeader + 32, 0x1000, 4);
  Put(&b, pe.optionalHeader + 36, 0x200, 4);
  Put(&b, directories - 4, 16, 4);
  pe.resourceDirectoryField = directories + 2 * 8;
  Put(&b, pe.optionalHeader + optionalSize - 1, 0, 1);
  // The .rsrc section at address 0x1000, its data at file offset 0x200.
  const uint32_t rva = 0x1000;
  pe.sectionTable = pe.optionalHeader + optionalSize;
  pe.resources = 0x200;
  PutText(&b, pe.sectionTable, ".rsrc");
  // The resource tree: type directory -> name directory -> language directory -> data entry.
  const size_t r = pe.resources;
  auto directory = [&](size_t at, uint32_t id, uint32_t target) {
    Put(&b, at + 14, 1, 2);  // no named entries, one id entry
    Put(&b, at + 16, id, 4);
    Put(&b, at + 20, target, 4);
    return at + 16;
  };
  pe.typeEntry = directory(r + 0x00, 16, 0x80000018);  // RT_VERSION
  pe.nameEntry = directory(r + 0x18, 1, 0x80000030);
  pe.languageEntry = directory(r + 0x30, 0x409, 0x48);
  pe.dataEntry = r + 0x48;
  pe.versionBlock = r + 0x58;
  // VS_VERSIONINFO: length, value length, type 0 (binary), the UTF-16 key, padding, the value.
  const size_t blockSize = 40 + 52;
  Put(&b, pe.versionBlock, blockSize, 2);
  Put(&b, pe.versionBlock + 2, 52, 2);
  Put(&b, pe.versionBlock + 4, 0, 2);
  std::string_view key("VS_VERSION_INFO", 16);
  for (size_t i = 0; i < key.size(); ++i) Put(&b, pe.versionBlock + 6 + 2 * i, key[i], 2);
  pe.fixedInfo = pe.versionBlock + 40;
  PutFixedFileInfo(&b, pe.fixedInfo, version);
  Put(&b, pe.dataEntry, rva + (pe.versionBlock - r), 4);
  Put(&b, pe.dataEntry + 4, blockSize, 4);
  const size_t sectionSize = b.size() - r;
  Put(&b, pe.sectionTable + 8, sectionSize, 4);   // virtual size
  Put(&b, pe.sectionTable + 12, rva, 4);          // virtual address
  Put(&b, pe.sectionTable + 16, sectionSize, 4);  // size of raw data
  Put(&b, pe.sectionTable + 20, r, 4);            // pointer to raw data
  Put(&b, pe.resourceDirectoryField, rva, 4);
  Put(&b, pe.resourceDirectoryField + 4, sectionSize, 4);
  return pe;
}

// A 16-bit NE file whose resource table lists an icon and then the version resource.
struct NeFile {
  std::string bytes;
  size_t neHeader, resourceTable, versionType, versionBlock;
};

NeFile BuildNe(const FixedFileInfo& version) {
  NeFile ne;
  std::string& b = ne.bytes;
  PutText(&b, 0, "MZ");
  ne.neHeader = 0x40;
  Put(&b, 0x3C, ne.neHeader, 4);
  PutText(&b, ne.neHeader, "NE");
  ne.resourceTable = 0x80;
  Put(&b, ne.neHeader + 0x24, ne.resourceTable - ne.neHeader, 2);
  // Alignment shift 4: resource offsets and lengths count 16-byte units.
  Put(&b, ne.resourceTable, 4, 2);
  size_t icon = ne.resourceTable + 2;
  Put(&b, icon, 0x8003, 2);  // RT_ICON, one resource
  Put(&b, icon + 2, 1, 2);
  Put(&b, icon + 8, 0xF0 >> 4, 2);
  Put(&b, icon + 10, 1, 2);
  ne.versionType = icon + 8 + 12;
  ne.versionBlock = 0x100;
  Put(&b, ne.versionType, 0x8010, 2);  // RT_VERSION, one resource
  Put(&b, ne.versionType + 2, 1, 2);
  Put(&b, ne.versionType + 8, ne.versionBlock >> 4, 2);
  Put(&b, ne.versionType + 10, 80 >> 4, 2);
  Put(&b, ne.versionType + 20, 0, 2);  // end of the type list
  // The 16-bit VS_VERSIONINFO: length, value length, the single-byte key, the value.
  Put(&b, ne.versionBlock, 20 + 52, 2);
  Put(&b, ne.versionBlock + 2, 52, 2);
  PutText(&b, ne.versionBlock + 4, std::string_view("VS_VERSION_INFO", 16));
  PutFixedFileInfo(&b, ne.versionBlock + 20, version);
  Put(&b, ne.versionBlock + 79, 0, 1);
  return ne;
}

// An ELF file holding a build-id note and then the version note, found through a note section
// or through a note segment.
struct ElfLayout {
  bool is64;
  bool bigEndian;
  bool segment;  // a PT_NOTE program header instead of an SHT_NOTE section
};

struct ElfFile {
  std::string bytes;
  size_t versionNote;
  size_t notesSizeField;  // the size of the notes in the section or program header
};

ElfFile BuildElf(const ElfLayout& layout, const FixedFileInfo& version) {
  ElfFile elf;
  std::string& b = elf.bytes;
  const bool big = layout.bigEndian;
  const bool is64 = layout.is64;
  auto put = [&](size_t at, uint64_t value, int size) { Put(&b, at, value, size, big); };
  PutText(&b, 0,
          "\x7F"
          "ELF");
  put(4, is64 ? 2 : 1, 1);
  put(5, big ? 2 : 1, 1);
  put(6, 1, 1);
  put(0x10, 3, 2);  // a shared object
  put(0x14, 1, 4);
  // The notes at 0x80.
  const size_t notes = 0x80;
  put(notes, 4, 4);
  put(notes + 4, 8, 4);
  put(notes + 8, 3, 4);  // NT_GNU_BUILD_ID
  PutText(&b, notes + 12, std::string_view("GNU\0", 4));
  put(notes + 16, 0x0123456789ABCDEF, 8);
  elf.versionNote = notes + 24;
  put(elf.versionNote, 9, 4);
  put(elf.versionNote + 4, 16, 4);
  put(elf.versionNote + 8, 1, 4);
  PutText(&b, elf.versionNote + 12, std::string_view("VIDPROBE\0\0\0\0", 12));
  const uint32_t words[4] = {version.fileVersionMs, version.fileVersionLs, version.productVersionMs,
                             version.productVersionLs};
  for (int i = 0; i < 4; ++i) put(elf.versionNote + 24 + 4 * i, words[i], 4);
  const size_t notesSize = b.size() - notes;
  const size_t table = b.size();
  if (layout.segment) {
    put(is64 ? 0x20 : 0x1C, table, is64 ? 8 : 4);  // e_phoff
    put(is64 ? 0x36 : 0x2A, is64 ? 56 : 32, 2);    // e_phentsize
    put(is64 ? 0x38 : 0x2C, 1, 2);                 // e_phnum
    put(table, 4, 4);                              // PT_NOTE
    put(table + (is64 ? 8 : 4), notes, is64 ? 8 : 4);
    elf.notesSizeField = table + (is64 ? 32 : 16);
    put(elf.notesSizeField, notesSize, is64 ? 8 : 4);
    put(table + (is64 ? 48 : 28), 4, is64 ? 8 : 4);
    put(table + (is64 ? 55 : 31), 0, 1);
  } else {
    const size_t entry = is64 ? 64 : 40;
    put(is64 ? 0x28 : 0x20, table, is64 ? 8 : 4);  // e_shoff
    put(is64 ? 0x3A : 0x2E, entry, 2);             // e_shentsize
    put(is64 ? 0x3C : 0x30, 2, 2);                 // e_shnum: the null section and the notes
    const size_t section = table + entry;
    put(section + 4, 7, 4);  // SHT_NOTE
    put(section + (is64 ? 24 : 16), notes, is64 ? 8 : 4);
    elf.notesSizeField = section + (is64 ? 32 : 20);
    put(elf.notesSizeField, notesSize, is64 ? 8 : 4);
    put(section + (is64 ? 48 : 32), 4, is64 ? 8 : 4);
    put(section + entry - 1, 0, 1);
  }
  return elf;
}

bool ReadVersionOf(const std::string& bytes, FixedFileInfo* out) {
  testsupport::TempDir dir;
  std::string path = dir.Join("FILE.DLL");
  testsupport::WriteFile(path, bytes);
  return module::ReadFileVersion(path, out);
}

// ---- Loading ---------------------------------------------------------------------------------

TEST(ModuleTest, LoadsAModuleAndCallsItsExport) {
  uint32_t error = 0;
  module::ModuleHandle handle = module::Load(kVersionedModule, &error);
  ASSERT_NE(handle, nullptr) << "error " << error;
  EXPECT_EQ(module::ModulePath(handle), kVersionedModule);
  auto scale = reinterpret_cast<int (*)(int)>(module::GetExport(handle, "vidprobe_fixture_scale"));
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(scale(5), 16);
  EXPECT_EQ(module::GetExport(handle, "vidprobe_fixture_hidden"), nullptr);
  EXPECT_EQ(module::GetExport(handle, "DirectDrawCreate"), nullptr);
  module::Free(handle);
}

TEST(ModuleTest, LoadFailuresSetTheLastError) {
  testsupport::TempMachineRoot root;
  testsupport::WriteFile(root.system() + "/NOTAMOD.DRV", "This is a text file, not a module.\n");
  std::filesystem::create_directories(root.system() + "/FOLDER.DRV");
  struct Case {
    std::string name;
    uint32_t error;
  } cases[] = {
      {"MISSING.DRV", module::kErrorModNotFound},
      {root.system() + "/MISSING.DRV", module::kErrorModNotFound},
      {root.path() + "/NOWHERE/VERSIONED.DRV", module::kErrorModNotFound},
      {"FOLDER.DRV", module::kErrorModNotFound},
      {"", module::kErrorModNotFound},
      {"notamod.drv", module::kErrorBadFormat},
      {root.system() + "/NOTAMOD.DRV", module::kErrorBadFormat},
  };
  for (const Case& c : cases) {
    uint32_t error = 0;
    EXPECT_EQ(module::Load(c.name, &error), nullptr) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
  EXPECT_EQ(module::Load("MISSING.DRV", nullptr), nullptr);
}

TEST(ModuleTest, TheProgramInstanceIsWhereTheProgramIsLoaded) {
  // The image the test program's own code lies in starts where its ELF header does.
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&module::ProgramInstance), &info), 0);
  EXPECT_EQ(module::ProgramInstance(), reinterpret_cast<uintptr_t>(info.dli_fbase));
  EXPECT_NE(module::ProgramInstance(), 0u);
}

TEST(ModuleTest, BareNamesAreFoundInTheSearchOrderWithoutRegardToCase) {
  testsupport::TempMachineRoot root;
  testsupport::TempDir current;
  const std::string previous = std::filesystem::current_path().string();
  ASSERT_EQ(chdir(current.path().c_str()), 0);

  // The Windows directory is searched last, the system directory before it, and the current
  // directory before both; the versioned fixture tells which file was taken.
  struct Step {
    std::string place;  // where a copy is added
    const std::string* source;
    bool versioned;
  } steps[] = {
      {root.windows() + "/Probe.Drv", &kVersionedModule, true},
      {root.system() + "/PROBE.DRV", &kPlainModule, false},
      {current.path() + "/probe.drv", &kVersionedModule, true},
  };
  for (const Step& step : steps) {
    std::filesystem::copy_file(*step.source, step.place);
    uint32_t error = 0;
    module::ModuleHandle handle = module::Load("pRoBe.DrV", &error);
    ASSERT_NE(handle, nullptr) << step.place << " error " << error;
    EXPECT_EQ(module::ModulePath(handle), step.place);
    EXPECT_NE(module::GetExport(handle, "vidprobe_fixture_scale"), nullptr);
    module::Free(handle);
    EXPECT_EQ(module::FindModuleFile("PROBE.DRV"), step.place);
    FixedFileInfo version;
    EXPECT_EQ(module::ReadFileVersion("probe.DRV", &version), step.versioned) << step.place;
    if (step.versioned) {
      EXPECT_EQ(version, kFixtureVersion);
    }
  }
  ASSERT_EQ(chdir(previous.c_str()), 0);
}

// ---- Damaged and replaced modules ------------------------------------------------------------

const std::string kDirectDrawModule = VIDPROBE_DDRAW_MODULE;  // the adapter's DDRAW.DLL
const std::string kVxdModule = VIDPROBE_VXD_MODULE;           // the board's TM_VXD.VXD

// What Load() made of a file, found out in a child process, so that a file that brings the
// loader down fails the test instead of ending it.
struct LoadOutcome {
  bool returned = false;  // Load() came back and the child ended normally
  bool loaded = false;
  uint32_t error = 0;
  std::string how;  // how the child ended, for the failure message
};

LoadOutcome LoadInChild(const std::string& path) {
  LoadOutcome outcome;
  int channel[2];
  if (pipe(channel) != 0) {
    ADD_FAILURE() << "pipe";
    return outcome;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(channel[0]);
    uint32_t error = 0;
    const uint32_t answer[2] = {module::Load(path, &error) != nullptr ? 1u : 0u, error};
    const bool sent = write(channel[1], answer, sizeof(answer)) == sizeof(answer);
    _exit(sent ? 0 : 3);
  }
  close(channel[1]);
  uint32_t answer[2] = {0, 0};
  const bool received = pid > 0 && read(channel[0], answer, sizeof(answer)) == sizeof(answer);
  close(channel[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  if (pid < 0) {
    outcome.how = "not started";
  } else if (WIFSIGNALED(status)) {
    outcome.how = "killed by signal " + std::to_string(WTERMSIG(status));
  } else {
    outcome.how = "exit " + std::to_string(WEXITSTATUS(status));
  }
  outcome.returned = received && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  outcome.loaded = answer[0] != 0;
  outcome.error = answer[1];
  return outcome;
}

using ElfHeader = ElfW(Ehdr);
using ProgramHeader = ElfW(Phdr);

struct Layout {
  ElfHeader header;
  std::vector<ProgramHeader> segments;  // every program header
  size_t headerTable = 0;               // where the program headers are in the file
};

Layout ReadLayout(const std::string& bytes) {
  Layout layout{};
  if (bytes.size() < sizeof(layout.header)) {
    ADD_FAILURE() << "not an ELF file";
    return layout;
  }
  std::memcpy(&layout.header, bytes.data(), sizeof(layout.header));
  layout.headerTable = layout.header.e_phoff;
  for (size_t i = 0; i < layout.header.e_phnum; ++i) {
    ProgramHeader segment;
    const size_t at = layout.headerTable + i * sizeof(segment);
    if (at + sizeof(segment) > bytes.size()) break;
    std::memcpy(&segment, bytes.data() + at, sizeof(segment));
    layout.segments.push_back(segment);
  }
  return layout;
}

// Offsets at which a cut takes bytes from a loadable segment: inside the ELF header, the sizes
// broken copies were found with, and around every loadable segment its first page, its first
// whole page, its last page and its last byte. The end of the segment reaching furthest is
// returned in *end.
std::vector<uint64_t> CutsThroughSegments(const std::string& bytes, uint64_t* end) {
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  std::vector<uint64_t> cuts = {0, 63, 4096, 57344, 65536};
  *end = 0;
  for (const ProgramHeader& segment : ReadLayout(bytes).segments) {
    if (segment.p_type != PT_LOAD || segment.p_filesz == 0) continue;
    const uint64_t last = segment.p_offset + segment.p_filesz;
    *end = std::max(*end, last);
    for (uint64_t cut :
         {segment.p_offset / page * page, (segment.p_offset + page - 1) / page * page,
          (last - 1) / page * page, last - 1}) {
      if (cut < last) cuts.push_back(cut);
    }
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  std::erase_if(cuts, [&](uint64_t cut) { return cut >= *end; });
  return cuts;
}

TEST(ModuleDamageTest, ACutModuleIsABadFormatAndTheWholeOneLoads) {
  testsupport::TempDir dir;
  for (const std::string& source : {kVersionedModule, kDirectDrawModule, kVxdModule}) {
    SCOPED_TRACE(source);
    const std::string bytes = testsupport::ReadFile(source);
    uint64_t end = 0;
    const std::vector<uint64_t> cuts = CutsThroughSegments(bytes, &end);
    ASSERT_GT(end, 4096u);
    ASSERT_LE(end, bytes.size());
    const std::string path = dir.Join("CUT.DLL");
    for (uint64_t cut : cuts) {
      testsupport::WriteFile(path, std::string_view(bytes).substr(0, cut));
      const LoadOutcome outcome = LoadInChild(path);
      EXPECT_TRUE(outcome.returned) << "cut at " << cut << ": " << outcome.how;
      EXPECT_FALSE(outcome.loaded) << "cut at " << cut;
      EXPECT_EQ(outcome.error, module::kErrorBadFormat) << "cut at " << cut;
    }
    // Nothing after the segments is needed to load: not the section table, not the symbols.
    for (uint64_t size : {end, static_cast<uint64_t>(bytes.size())}) {
      testsupport::WriteFile(path, std::string_view(bytes).substr(0, size));
      const LoadOutcome outcome = LoadInChild(path);
      EXPECT_TRUE(outcome.returned && outcome.loaded)
          << size << " bytes: " << outcome.how << ", error " << outcome.error;
    }
  }
}

TEST(ModuleDamageTest, HeadersThatDoNotFitTheFileOrTheProcessAreABadFormat) {
  const std::string bytes = testsupport::ReadFile(kVersionedModule);
  const Layout layout = ReadLayout(bytes);
  ASSERT_FALSE(layout.segments.empty());
  auto indexOf = [&](uint32_t type) -> size_t {
    for (size_t i = 0; i < layout.segments.size(); ++i) {
      if (layout.segments[i].p_type == type) return i;
    }
    ADD_FAILURE() << "no segment of type " << type;
    return 0;
  };
  const size_t firstLoad = indexOf(PT_LOAD);
  const size_t dynamic = indexOf(PT_DYNAMIC);
  using Edit = std::function<void(ElfHeader&, std::vector<ProgramHeader>&)>;
  const struct {
    const char* what;
    Edit edit;
  } cases[] = {
      {"the other class", [](auto& h, auto&) { h.e_ident[EI_CLASS] ^= ELFCLASS32 ^ ELFCLASS64; }},
      {"the other byte order",
       [](auto& h, auto&) { h.e_ident[EI_DATA] ^= ELFDATA2LSB ^ ELFDATA2MSB; }},
      {"another machine",
       [](auto& h, auto&) { h.e_machine = h.e_machine == EM_S390 ? EM_68K : EM_S390; }},
      {"a program, not a shared object", [](auto& h, auto&) { h.e_type = ET_EXEC; }},
      {"program headers of another size", [](auto& h, auto&) { h.e_phentsize += 8; }},
      {"no program headers", [](auto& h, auto&) { h.e_phnum = 0; }},
      {"more program headers than the file holds", [](auto& h, auto&) { h.e_phnum = 0xFFFF; }},
      {"the header table past the end", [](auto& h, auto&) { h.e_phoff = ~ElfW(Off){0} - 8; }},
      {"a segment whose end wraps round",
       [&](auto&, auto& s) {
         s[firstLoad].p_filesz = ~ElfW(Xword){0} - s[firstLoad].p_offset + 1;
       }},
      {"a segment past the end",
       [&](auto&, auto& s) { s[firstLoad].p_offset = ~ElfW(Off){0} / 2; }},
      {"more file bytes than memory", [&](auto&, auto& s) { s[firstLoad].p_memsz = 1; }},
      {"no dynamic section", [&](auto&, auto& s) { s[dynamic].p_type = PT_NULL; }},
      {"the dynamic section outside the segments",
       [&](auto&, auto& s) { s[dynamic].p_vaddr = ~ElfW(Addr){0} / 2; }},
  };
  testsupport::TempDir dir;
  const std::string path = dir.Join("DAMAGED.DLL");
  for (const auto& c : cases) {
    ElfHeader header = layout.header;
    std::vector<ProgramHeader> segments = layout.segments;
    c.edit(header, segments);
    std::string damaged = bytes;
    std::memcpy(damaged.data(), &header, sizeof(header));
    std::memcpy(damaged.data() + layout.headerTable, segments.data(),
                segments.size() * sizeof(ProgramHeader));
    testsupport::WriteFile(path, damaged);
    const LoadOutcome outcome = LoadInChild(path);
    EXPECT_TRUE(outcome.returned) << c.what << ": " << outcome.how;
    EXPECT_FALSE(outcome.loaded) << c.what;
    EXPECT_EQ(outcome.error, module::kErrorBadFormat) << c.what;
  }
}

size_t OpenDescriptors() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator()));
}

// Every way out of Load() closes the file: refused before loading (a header cut short), refused
// by the system's loader (a foreign OS ABI), loaded and freed.
TEST(ModuleDamageTest, LoadingLeavesNoDescriptorOpen) {
  testsupport::TempMachineRoot root;
  const std::string bytes = testsupport::ReadFile(kVersionedModule);
  std::string foreign = bytes;
  foreign[EI_OSABI] = static_cast<char>(ELFOSABI_FREEBSD);
  testsupport::WriteFile(root.system() + "/SHORT.DRV", bytes.substr(0, 63));
  testsupport::WriteFile(root.system() + "/FOREIGN.DRV", foreign);
  const size_t before = OpenDescriptors();
  for (const std::string& name :
       {std::string("SHORT.DRV"), std::string("FOREIGN.DRV"), kVersionedModule}) {
    uint32_t error = 0;
    module::ModuleHandle handle = module::Load(name, &error);
    EXPECT_EQ(handle != nullptr, name == kVersionedModule) << name << " error " << error;
    module::Free(handle);
    EXPECT_EQ(OpenDescriptors(), before) << name;
  }
}

TEST(ModuleSharingTest, LoadingAModuleTwiceGivesOneCopy) {
  module::ModuleHandle first = module::Load(kVersionedModule, nullptr);
  module::ModuleHandle second = module::Load(kVersionedModule, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(module::ModulePath(second), kVersionedModule);
  using Count = int (*)();
  auto countFirst = reinterpret_cast<Count>(module::GetExport(first, "vidprobe_fixture_count"));
  auto countSecond = reinterpret_cast<Count>(module::GetExport(second, "vidprobe_fixture_count"));
  ASSERT_NE(countFirst, nullptr);
  EXPECT_EQ(countSecond, countFirst);
  const int counted = countFirst();
  EXPECT_EQ(countSecond(), counted + 1);
  // Freed once, the module stays for the other handle.
  module::Free(first);
  EXPECT_EQ(countSecond(), counted + 2);
  module::Free(second);
}

// Two different files loaded at the same time are two modules, whatever descriptors the loader
// used for them, and a file replaced by renaming another over it is loaded anew while the old
// one stays usable.
TEST(ModuleSharingTest, DifferentFilesAreDifferentModules) {
  testsupport::TempMachineRoot root;
  const std::string probe = root.system() + "/PROBE.DRV";
  std::filesystem::copy_file(kVersionedModule, probe);
  using Count = int (*)();
  auto count = [](module::ModuleHandle handle) {
    return reinterpret_cast<Count>(module::GetExport(handle, "vidprobe_fixture_count"));
  };
  std::vector<module::ModuleHandle> handles;
  handles.push_back(module::Load(kPlainModule, nullptr));
  handles.push_back(module::Load(kVersionedModule, nullptr));
  handles.push_back(module::Load("PROBE.DRV", nullptr));
  const std::string replacement = root.system() + "/NEW.TMP";
  std::filesystem::copy_file(kPlainModule, replacement);
  std::filesystem::rename(replacement, probe);
  handles.push_back(module::Load("PROBE.DRV", nullptr));
  for (size_t i = 0; i < handles.size(); ++i) {
    ASSERT_NE(handles[i], nullptr) << i;
    ASSERT_NE(count(handles[i]), nullptr) << i;
    for (size_t j = 0; j < i; ++j) EXPECT_NE(count(handles[i]), count(handles[j])) << i << j;
  }
  EXPECT_EQ(module::ModulePath(handles[3]), probe);
  for (module::ModuleHandle handle : handles) {
    EXPECT_EQ(count(handle)(), 1);
    module::Free(handle);
  }
}

// ---- Version information ---------------------------------------------------------------------

TEST(ModuleVersionTest, ReadsTheStampedNoteOfAModule) {
  FixedFileInfo version;
  ASSERT_TRUE(module::ReadFileVersion(kVersionedModule, &version));
  EXPECT_EQ(version, kFixtureVersion);
}

// A module in a folder whose name goes beyond ASCII: the program's single-byte name reaches the
// file, for loading and for its version.
TEST(ModuleVersionTest, NamesBeyondAsciiReachTheFile) {
  testsupport::TempDir dir;
  std::filesystem::create_directory(dir.Join("J\xC3\xBCrgen"));
  std::filesystem::copy_file(kVersionedModule, dir.Join("J\xC3\xBCrgen/PROBE.DRV"));
  const std::string name = dir.Join("J\xFCrgen/PROBE.DRV");
  FixedFileInfo version;
  ASSERT_TRUE(module::ReadFileVersion(name, &version));
  EXPECT_EQ(version, kFixtureVersion);
  uint32_t error = 0;
  module::ModuleHandle handle = module::Load(name, &error);
  EXPECT_NE(handle, nullptr) << error;
  module::Free(handle);
}

TEST(ModuleVersionTest, FilesWithoutVersionInformationGiveFalse) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.Join("EMPTY.DLL"), "");
  testsupport::WriteFile(dir.Join("TEXT.DLL"), "MZ but nothing more");
  std::filesystem::create_directories(dir.Join("DIR.DLL"));
  const FixedFileInfo untouched{1, 2, 3, 4};
  for (const std::string& name : {kPlainModule, dir.Join("EMPTY.DLL"), dir.Join("TEXT.DLL"),
                                  dir.Join("DIR.DLL"), dir.Join("MISSING.DLL")}) {
    FixedFileInfo version = untouched;
    EXPECT_FALSE(module::ReadFileVersion(name, &version)) << name;
    EXPECT_EQ(version, untouched) << name;
  }
}

TEST(ModuleVersionTest, ReadsElfNotesOfEitherClassAndByteOrder) {
  const ElfLayout layouts[] = {
      {false, false, false}, {false, true, true}, {true, false, true}, {true, true, false}};
  for (const ElfLayout& layout : layouts) {
    SCOPED_TRACE(testing::Message() << "64-bit " << layout.is64 << ", big-endian "
                                    << layout.bigEndian << ", segment " << layout.segment);
    ElfFile elf = BuildElf(layout, kBuiltVersion);
    FixedFileInfo version;
    ASSERT_TRUE(ReadVersionOf(elf.bytes, &version));
    EXPECT_EQ(version, kBuiltVersion);
    // Damaged: the note cut off, a wrong name, a description of the wrong size, a name size
    // reaching beyond the notes.
    const std::function<void(std::string&)> damages[] = {
        [&](std::string& b) {
          Put(&b, elf.notesSizeField, 24 + 30, layout.is64 ? 8 : 4, layout.bigEndian);
        },
        [&](std::string& b) { b[elf.versionNote + 19] = 'F'; },
        [&](std::string& b) { Put(&b, elf.versionNote + 4, 12, 4, layout.bigEndian); },
        [&](std::string& b) { Put(&b, elf.versionNote, 0xFFFFFFF0, 4, layout.bigEndian); },
    };
    for (size_t i = 0; i < std::size(damages); ++i) {
      std::string bytes = elf.bytes;
      damages[i](bytes);
      EXPECT_FALSE(ReadVersionOf(bytes, &version)) << "damage " << i;
    }
  }
}

TEST(ModuleVersionTest, ReadsTheVersionResourceOfPeFiles) {
  for (bool pe32Plus : {false, true}) {
    FixedFileInfo version;
    ASSERT_TRUE(ReadVersionOf(BuildPe(pe32Plus, kBuiltVersion).bytes, &version)) << pe32Plus;
    EXPECT_EQ(version, kBuiltVersion);
  }
}

TEST(ModuleVersionTest, DamagedPeFilesGiveFalse) {
  using Damage = std::function<void(PeFile&)>;
  auto put = [](size_t PeFile::*field, ptrdiff_t delta, uint64_t value, int size) {
    return [=](PeFile& pe) { Put(&pe.bytes, pe.*field + delta, value, size); };
  };
  auto cut = [](size_t PeFile::*field, size_t delta) {
    return [=](PeFile& pe) { pe.bytes.resize(pe.*field + delta); };
  };
  const struct {
    const char* what;
    Damage damage;
  } cases[] = {
      {"no MZ", [](PeFile& pe) { pe.bytes[1] = 'X'; }},
      {"header offset beyond the end", [](PeFile& pe) { Put(&pe.bytes, 0x3C, 0xFFFFFFF0, 4); }},
      {"no PE signature", put(&PeFile::peHeader, 1, 'X', 1)},
      {"unknown optional header", put(&PeFile::optionalHeader, 0, 0x107, 2)},
      {"no resource directory", put(&PeFile::resourceDirectoryField, 0, 0, 4)},
      {"resources in no section", put(&PeFile::resourceDirectoryField, 0, 0x9000, 4)},
      {"section data beyond the end", put(&PeFile::sectionTable, 20, 0x7FFFFFF0, 4)},
      {"too many sections for the file", [](PeFile& pe) { Put(&pe.bytes, 0x46, 0xFFFF, 2); }},
      {"no version type", put(&PeFile::typeEntry, 0, 14, 4)},
      {"version type named, not numbered", put(&PeFile::typeEntry, 0, 0x80000010, 4)},
      {"type leads to data", put(&PeFile::typeEntry, 4, 0x48, 4)},
      {"name directory empty", put(&PeFile::nameEntry, -2, 0, 2)},
      {"name leads back to the root", put(&PeFile::nameEntry, 4, 0x80000000, 4)},
      {"language leads back to the root", put(&PeFile::languageEntry, 4, 0x80000000, 4)},
      {"language leads beyond the section", put(&PeFile::languageEntry, 4, 0x7FFFFFF0, 4)},
      {"data outside every section", put(&PeFile::dataEntry, 0, 0x5000, 4)},
      {"data larger than its section", put(&PeFile::dataEntry, 4, 0xFFFFFFF0, 4)},
      {"block length beyond the data", put(&PeFile::versionBlock, 0, 0xFFFF, 2)},
      {"no fixed part", put(&PeFile::versionBlock, 2, 0, 2)},
      {"wrong key", put(&PeFile::versionBlock, 8, 'T', 2)},
      {"wrong signature", put(&PeFile::fixedInfo, 0, 0xFEEF04BE, 4)},
      {"cut in the DOS header", [](PeFile& pe) { pe.bytes.resize(0x3E); }},
      {"cut in the optional header", cut(&PeFile::optionalHeader, 40)},
      {"cut in the section table", cut(&PeFile::sectionTable, 20)},
      {"cut in the resource tree", cut(&PeFile::nameEntry, 2)},
      {"cut in the fixed part", cut(&PeFile::fixedInfo, 20)},
  };
  for (const auto& c : cases) {
    PeFile pe = BuildPe(false, kBuiltVersion);
    c.damage(pe);
    FixedFileInfo version;
    EXPECT_FALSE(ReadVersionOf(pe.bytes, &version)) << c.what;
  }
}

TEST(ModuleVersionTest, ReadsTheVersionResourceOfNeFiles) {
  NeFile ne = BuildNe(kBuiltVersion);
  FixedFileInfo version;
  ASSERT_TRUE(ReadVersionOf(ne.bytes, &version));
  EXPECT_EQ(version, kBuiltVersion);

  const std::function<void(NeFile&)> damages[] = {
      [](NeFile& f) { f.bytes[f.neHeader + 1] = 'X'; },                  // not NE
      [](NeFile& f) { Put(&f.bytes, f.versionType, 0x8006, 2); },        // no version type
      [](NeFile& f) { Put(&f.bytes, f.resourceTable + 4, 0xFFFF, 2); },  // icon count runs off
      [](NeFile& f) { Put(&f.bytes, f.resourceTable, 16, 2); },          // absurd alignment
      [](NeFile& f) { Put(&f.bytes, f.versionType + 8, 0xFFFF, 2); },    // block beyond the end
      [](NeFile& f) { f.bytes.resize(f.versionBlock + 40); },            // cut in the block
  };
  for (size_t i = 0; i < std::size(damages); ++i) {
    NeFile damaged = ne;
    damages[i](damaged);
    EXPECT_FALSE(ReadVersionOf(damaged.bytes, &version)) << "damage " << i;
  }
}

}  // namespace
