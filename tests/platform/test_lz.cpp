// LZ expansion: files compressed by the real SZDD compressor expand to their original bytes,
// plain files pass through, and damaged files fail without harm.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/lz.h"
#include "support/temp_dir.h"

namespace {

namespace lz = platform::lz;

// The compressor's path is fixed when the tests are built; an empty or missing path makes the
// compressor-based tests skip.
const std::string kCompressor = VIDPROBE_MSCOMPRESS;

// Bytes that compress partly: runs of a pattern broken by a pseudo-random stream.
std::string Patterned(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  uint32_t state = seed;
  for (size_t i = 0; i < size; ++i) {
    // A linear congruential step; the top byte of the state feeds the noise blocks.
    state = state * 1664525u + 1013904223u;
    // Bytes alternate in blocks of 512. Even blocks repeat the eight letters of "VIDPROBE", raised
    // by 0, 1 or 2 for each 4096-byte stretch, and odd blocks are noise. For example, byte 4096 is
    // 'W' ('V' + 1) and byte 600 comes from the generator.
    bytes[i] = (i / 512) % 2 == 0 ? static_cast<char>("VIDPROBE"[i % 8] + (i / 4096) % 3)
                                  : static_cast<char>(state >> 24);
  }
  return bytes;
}

// A 352 x 288 picture of 16-bit pixels: a gradient with a few stripes.
std::string Picture() {
  std::string bytes;
  for (int y = 0; y < 288; ++y) {
    for (int x = 0; x < 352; ++x) {
      // Rows in every fourth band of 18 rows are the constant 0xF800. Elsewhere x/11 goes into
      // bits 5 and up and y/9 into the low bits, so x = 22, y = 18 gives (2 << 5) | 2 = 66.
      uint16_t pixel = (y / 18) % 4 == 0 ? 0xF800 : static_cast<uint16_t>((x / 11) << 5 | y / 9);
      // Each pixel is stored low byte first, giving 352 * 288 * 2 = 202752 bytes.
      bytes += static_cast<char>(pixel & 0xFF);
      bytes += static_cast<char>(pixel >> 8);
    }
  }
  return bytes;
}

class LzTest : public testing::Test {
 protected:
  // The SZDD form of bytes, made by the compressor (which writes NAME_ beside NAME).
  std::string Compress(const std::string& bytes) {
    // Each call overwrites the same INPUT.DAT in the test's temporary directory.
    std::string plain = dir_.Join("INPUT.DAT");
    testsupport::WriteFile(plain, bytes);
    // A leftover INPUT.DAT_ from an earlier call is removed, so a compressor run that writes
    // nothing cannot hand back old output.
    std::filesystem::remove(plain + "_");
    // The paths go in single quotes for the shell, and the tool's output is discarded; only its
    // exit status is checked.
    std::string command = "'" + kCompressor + "' '" + plain + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::string compressed = testsupport::ReadFile(plain + "_");
    // A result without the SZDD magic fails here, before any expansion is tried.
    EXPECT_EQ(compressed.substr(0, 4), "SZDD");
    return compressed;
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir_.Join(name);
    testsupport::WriteFile(path, bytes);
    return path;
  }

  void RequireCompressor() {
    if (kCompressor.empty() || !std::filesystem::exists(kCompressor))
      GTEST_SKIP() << "mscompress is not installed (tools/ensure-packages installs it)";
  }

  testsupport::TempDir dir_;
};

// Opens a file and reads it to the end in pieces of the given size; the LZ error if it fails.
int ReadAll(const std::string& path, size_t piece, std::string* out,
            lz::LzFilePtr* keep = nullptr) {
  lz::LzFilePtr file;
  // A failed open must leave the handle null, and its code is returned unchanged.
  int rc = lz::Open(path, &file);
  if (rc != 0) {
    EXPECT_EQ(file, nullptr);
    return rc;
  }
  out->clear();
  std::vector<char> buffer(piece);
  for (;;) {
    long n = lz::Read(*file, buffer.data(), piece);
    // A negative count is an LZ error code and ends the read; zero marks the end of the data.
    if (n < 0) return static_cast<int>(n);
    if (n == 0) break;
    EXPECT_LE(static_cast<size_t>(n), piece);
    out->append(buffer.data(), static_cast<size_t>(n));
  }
  // The handle is handed out only after a complete read, so callers can then ask WasCompressed and
  // ExpandedSize.
  if (keep) *keep = std::move(file);
  return 0;
}

const struct {
  const char* what;
  std::string bytes;
} kInputs[] = {
    {"empty", ""},
    {"text", "Vidprobe test picture, Vidprobe test picture, Vidprobe.\r\n"},
    {"100 KB patterned", Patterned(100 * 1024, 7)},
    {"352 x 288 x 2 picture", Picture()},
};

TEST_F(LzTest, CompressedFilesExpandToTheirOriginalBytes) {
  RequireCompressor();
  for (const auto& input : kInputs) {
    SCOPED_TRACE(input.what);
    std::string path = Write("PICTURE.DA_", Compress(input.bytes));
    // Pieces of 7 split the output at many odd offsets. size + 1 takes the whole output in one
    // read, so the next read returns 0; for the empty input that is a piece of 1.
    for (size_t piece : {size_t{7}, size_t{4096}, input.bytes.size() + 1}) {
      std::string expanded;
      lz::LzFilePtr file;
      ASSERT_EQ(ReadAll(path, piece, &expanded, &file), 0) << "pieces of " << piece;
      EXPECT_TRUE(expanded == input.bytes) << "pieces of " << piece;
      EXPECT_TRUE(lz::WasCompressed(*file));
      // ExpandedSize must give the original length, not the compressed one.
      EXPECT_EQ(lz::ExpandedSize(*file), input.bytes.size());
    }
  }
}

TEST_F(LzTest, PlainFilesPassThrough) {
  std::vector<std::string> inputs;
  for (const auto& input : kInputs) inputs.push_back(input.bytes);
  // Both extra inputs begin with the letters SZDD, yet they must read back byte for byte and count
  // as not compressed.
  inputs.push_back(std::string("SZDD\x88\xF0\x27", 7));  // shorter than the magic
  // The explicit length of 14 keeps the embedded NUL bytes in the string.
  inputs.push_back(
      std::string("SZDD\x88\xF0\x27\x34"
                  "A\0\0\0\0\0",
                  14));
  for (size_t i = 0; i < inputs.size(); ++i) {
    std::string path = Write("PLAIN.DAT", inputs[i]);
    // Reads of 3 bytes and of 65536 bytes must give the same result.
    for (size_t piece : {size_t{3}, size_t{65536}}) {
      std::string read;
      lz::LzFilePtr file;
      ASSERT_EQ(ReadAll(path, piece, &read, &file), 0) << "input " << i;
      EXPECT_TRUE(read == inputs[i]) << "input " << i << ", pieces of " << piece;
      EXPECT_FALSE(lz::WasCompressed(*file));
      EXPECT_EQ(lz::ExpandedSize(*file), inputs[i].size());
    }
  }
}

TEST_F(LzTest, TruncatedCompressedFilesAreReadErrors) {
  RequireCompressor();
  const std::string original = Patterned(20000, 3);
  const std::string compressed = Compress(original);
  // Cut after the magic, in the header, after the header, in the data, one byte short.
  for (size_t length : {size_t{8}, size_t{9}, size_t{13}, size_t{14}, size_t{15},
                        compressed.size() / 2, compressed.size() - 1}) {
    std::string expanded;
    // The cut may be reported by Open or by a later Read; ReadAll returns whichever code comes
    // first, and each length must give kErrorRead.
    EXPECT_EQ(ReadAll(Write("CUT.DA_", compressed.substr(0, length)), 4096, &expanded),
              lz::kErrorRead)
        << "cut at " << length << " of " << compressed.size();
  }
}

TEST_F(LzTest, HeaderDamageIsReported) {
  RequireCompressor();
  const std::string compressed = Compress(Patterned(5000, 5));
  auto withLength = [&](uint32_t length) {
    std::string bytes = compressed;
    // The four bytes from offset 10 receive the length low byte first; for example, 5001 = 0x1389
    // writes 0x89, 0x13, 0, 0.
    for (int i = 0; i < 4; ++i) bytes[10 + i] = static_cast<char>(length >> (8 * i));
    return bytes;
  };
  std::string unknownMethod = compressed;
  // Byte 8 set to 'B' must be refused with kErrorUnknownAlg.
  unknownMethod[8] = 'B';
  const struct {
    const char* what;
    std::string bytes;
    int error;
  } cases[] = {
      {"unknown method", unknownMethod, lz::kErrorUnknownAlg},
      {"one byte longer than the data", withLength(5001), lz::kErrorRead},
      {"more than the data can expand to", withLength(5000 * 10), lz::kErrorRead},
      {"absurd length", withLength(0xFFFFFFFF), lz::kErrorRead},
  };
  // The input was 5000 bytes, so 5001 asks for one byte too many, 50000 for more than the data can
  // yield, and 0xFFFFFFFF for the largest 32-bit value. Each must end in kErrorRead rather than a
  // longer result.
  for (const auto& c : cases) {
    std::string expanded;
    EXPECT_EQ(ReadAll(Write("BAD.DA_", c.bytes), 4096, &expanded), c.error) << c.what;
  }
}

TEST_F(LzTest, CorruptDataFailsOrKeepsTheHeaderLength) {
  RequireCompressor();
  const std::string original = Patterned(30000, 11);
  const std::string compressed = Compress(original);
  // The format has no check sum: a damaged byte may still expand, but never to another length.
  for (size_t at :
       {size_t{14}, size_t{15}, size_t{100}, compressed.size() / 3, compressed.size() - 2}) {
    for (unsigned char value : {0x00, 0xFF, 0x5A}) {
      std::string damaged = compressed;
      damaged[at] = static_cast<char>(value);
      std::string expanded;
      int rc = ReadAll(Write("DAMAGED.DA_", damaged), 4096, &expanded);
      // Success counts only when the expanded size still equals the 30000 original bytes.
      EXPECT_TRUE(rc == lz::kErrorRead || (rc == 0 && expanded.size() == original.size()))
          << "byte " << at << " set to " << int{value} << ": " << rc;
    }
  }
}

TEST_F(LzTest, OpenFailures) {
  std::filesystem::create_directories(dir_.Join("FOLDER"));
  lz::LzFilePtr file;
  // A missing file, a directory and an empty path are all refused with kErrorBadInHandle, and the
  // handle stays null.
  EXPECT_EQ(lz::Open(dir_.Join("MISSING.DAT"), &file), lz::kErrorBadInHandle);
  EXPECT_EQ(lz::Open(dir_.Join("FOLDER"), &file), lz::kErrorBadInHandle);
  EXPECT_EQ(lz::Open("", &file), lz::kErrorBadInHandle);
  EXPECT_EQ(file, nullptr);
  // A null handle pointer is refused with kErrorBadValue even for a file that exists; the file
  // written here is reopened on the next line.
  EXPECT_EQ(lz::Open(Write("A.DAT", "a"), nullptr), lz::kErrorBadValue);
  ASSERT_EQ(lz::Open(dir_.Join("A.DAT"), &file), 0);
  // Read refuses a null buffer with kErrorBadValue.
  EXPECT_EQ(lz::Read(*file, nullptr, 1), lz::kErrorBadValue);
}

TEST_F(LzTest, NamesInTheMachineRootIgnoreCase) {
  testsupport::TempMachineRoot root;
  testsupport::WriteFile(root.windows() + "/Pictures/Yuy2.Dat", "pixels");
  std::string read;
  // Backslashes and letters in another case still reach the file written with forward slashes
  // under root.windows().
  ASSERT_EQ(ReadAll(root.path() + "\\windows\\PICTURES\\YUY2.DAT", 16, &read), 0);
  EXPECT_EQ(read, "pixels");
}

}  // namespace
