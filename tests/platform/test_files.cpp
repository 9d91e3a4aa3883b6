/*
 * Tests the file layer and the low-memory allocator. MatchesWildcard compares whole names against
 * "*" and "?" patterns, ignoring case. FindEntries lists a directory through such a pattern and
 * reports each name, size and directory flag. File opens for Read or Replace, and a replacement
 * stays invisible until Close. Low memory hands out zeroed, page-aligned blocks whose addresses
 * fit a 32-bit word, and it keeps track of the live blocks so that IsLowMemory can check a range,
 * also from several threads at once.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/low_memory.h"
#include "support/temp_dir.h"

namespace {

using platform::files::MatchesWildcard;

TEST(MatchesWildcard, Cases) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // "*.*" matches README, which has no dot, and "PIC*.*" matches "PIC", so a trailing ".*" may
  // match nothing.
  const Case cases[] = {
      {"*.*", "README", true},
      {"*.*", "a.b.c", true},
      {"*.*", ".", true},
      {"*.INI", "vidprobe.ini", true},
      {"*.INI", "vidprobe.inix", false},
      {"DDRAW.DLL", "ddraw.dll", true},
      {"?.DAT", "A.DAT", true},
      {"?.DAT", "AB.DAT", false},
      {"A*B*C", "AxxBxxC", true},
      {"A*B*C", "AxxBxx", false},
      {"*", "", true},
      {"PIC*.*", "PIC", true},
      {"PIC*.*", "PICTURE.RAW", true},
      {"PIC*.*", "XPIC", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST(FindEntries, ListsMatchesWithTheirAttributes) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.Join("One.DAT"), "12345");
  testsupport::WriteFile(dir.Join("two.dat"), "");
  testsupport::WriteFile(dir.Join("three.txt"), "");
  std::filesystem::create_directory(dir.Join("sub.dat"));

  // The backslash separator here works as well as the slash used below; the directory sub.dat
  // matches too and is listed with its directory flag set.
  auto entries = platform::files::FindEntries(dir.path() + "\\*.DAT");
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name + (e.directory ? "/" : ""));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"One.DAT", "sub.dat/", "two.dat"}));
  for (const auto& e : entries) {
    if (e.name == "One.DAT") {
      EXPECT_EQ(e.size, 5u);
    }
  }

  auto all = platform::files::FindEntries(dir.path() + "/*.*");
  // The listing includes the parent entry ".."; a missing directory gives an empty list rather
  // than an error.
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](auto& e) { return e.name == ".."; }));
  EXPECT_TRUE(platform::files::FindEntries(dir.path() + "/missing/*.*").empty());
}

TEST(File, WritesReadsAndRefusesDirectories) {
  testsupport::TempDir dir;
  platform::files::File out;
  ASSERT_TRUE(out.Open(dir.Join("a.txt"), platform::files::File::Mode::Replace));
  ASSERT_TRUE(out.Write("hello", 5));
  ASSERT_TRUE(out.Close());
  std::string text;
  ASSERT_TRUE(platform::files::ReadWholeFile(dir.Join("a.txt"), &text));
  EXPECT_EQ(text, "hello");

  platform::files::File in;
  // A directory cannot be opened in either mode, and Replace fails when the parent directory does
  // not exist.
  EXPECT_FALSE(in.Open(dir.path(), platform::files::File::Mode::Read));
  EXPECT_FALSE(in.Open(dir.Join("missing"), platform::files::File::Mode::Read));
  EXPECT_FALSE(out.Open(dir.Join("missing/a.txt"), platform::files::File::Mode::Replace));
  EXPECT_FALSE(out.Open(dir.path(), platform::files::File::Mode::Replace));
}

// A replacement is all or nothing: until Close() the old file is what readers see, and a write
// that is given up leaves it and no temporary file behind. A link stays a link; the permission
// bits stay.
TEST(File, ReplaceKeepsTheOldFileUntilItIsWhole) {
  testsupport::TempDir dir;
  const std::string path = dir.Join("report.txt");
  testsupport::WriteFile(path, "old report");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(symlink("report.txt", dir.Join("link.txt").c_str()), 0);
  using platform::files::File;
  {
    File out;
    ASSERT_TRUE(out.Open(path, File::Mode::Replace));
    ASSERT_TRUE(out.Write("half", 4));
    EXPECT_EQ(testsupport::ReadFile(path), "old report");
  }  // given up
  EXPECT_EQ(testsupport::ReadFile(path), "old report");
  // Only report.txt and link.txt remain, so the abandoned write left no temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);

  File out;
  // Replacing through the symlink rewrites its target, leaves link.txt a link and keeps the
  // target's 0640 mode.
  ASSERT_TRUE(out.Open(dir.Join("link.txt"), File::Mode::Replace));
  ASSERT_TRUE(out.Write("new report", 10));
  EXPECT_EQ(testsupport::ReadFile(path), "old report");
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(testsupport::ReadFile(path), "new report");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.Join("link.txt")));
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

}  // namespace

namespace {

// Addresses handed to the drivers in 32-bit words: low memory always fits one, exactly.
TEST(LowMemory, AddressesFitThirtyTwoBits) {
  // One byte past three pages, so the block reaches into a fourth page, and the zero check and the
  // write to the last byte cover that page too.
  constexpr size_t kSize = 3 * 4096 + 1;
  void* memory = platform::AllocateLowMemory(kSize);
  ASSERT_NE(memory, nullptr);
  const uint32_t word = platform::LowAddressWord(memory);
  EXPECT_NE(word, 0u);
  EXPECT_EQ(platform::FromLowAddressWord(word), memory);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % 4096, 0u);
  const auto* bytes = static_cast<const uint8_t*>(memory);
  EXPECT_TRUE(std::all_of(bytes, bytes + kSize, [](uint8_t b) { return b == 0; }));
  static_cast<uint8_t*>(memory)[kSize - 1] = 1;  // all of it can be written
  platform::FreeLowMemory(memory, kSize);
  // A zero-size request returns null rather than an empty block.
  EXPECT_EQ(platform::AllocateLowMemory(0), nullptr);
  // An ordinary heap address of a 64-bit process may not fit; it is never cut into another.
  int onTheStack = 0;
  uint32_t stackWord = platform::LowAddressWord(&onTheStack);
  // LowAddressWord gives 0 for an address that does not fit instead of truncating it, so a nonzero
  // word must convert back to the same pointer.
  EXPECT_TRUE(stackWord == 0 || platform::FromLowAddressWord(stackWord) == &onTheStack);
}

}  // namespace

namespace {

// A driver checks an address word against the blocks handed out before it reads there.
TEST(LowMemory, KnowsTheBlocksItHandedOut) {
  constexpr size_t kSize = 100;
  auto* block = static_cast<uint8_t*>(platform::AllocateLowMemory(kSize));
  ASSERT_NE(block, nullptr);
  struct Case {
    ptrdiff_t offset;
    size_t size;
    bool inside;
  };
  // A range counts as inside only if it lies wholly within one live block: 96+4 ends exactly at
  // 100 and passes, while 96+5, a start before the block, an empty range and a size whose end
  // overflows all fail.
  const Case cases[] = {
      {0, kSize, true},      {0, 1, true},   {96, 4, true},         {99, 1, true},
      {0, kSize + 1, false}, {96, 5, false}, {-1, 2, false},        {-8, 4, false},
      {kSize, 1, false},     {10, 0, false}, {50, SIZE_MAX, false},
  };
  for (const Case& c : cases) {
    // The address is only compared, never followed.
    const void* address =
        reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(block) + c.offset);
    EXPECT_EQ(platform::IsLowMemory(address, c.size), c.inside) << c.offset << " " << c.size;
  }
  int onTheStack = 0;
  EXPECT_FALSE(platform::IsLowMemory(&onTheStack, sizeof onTheStack));
  EXPECT_FALSE(platform::IsLowMemory(nullptr, 4));
  // A low address word that was never handed out is not low memory.
  EXPECT_FALSE(platform::IsLowMemory(platform::FromLowAddressWord(0x1000), 4));
  platform::FreeLowMemory(block, kSize);
  EXPECT_FALSE(platform::IsLowMemory(block, 1));  // given back: no longer the program's
}

TEST(LowMemory, ThreadsAllocateCheckAndFreeAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < kRounds; ++i) {
        // The threads ask for 64, 72, 80 and 88 bytes; a failure is either a null block or a block
        // that IsLowMemory does not recognise.
        const size_t size = 64 + static_cast<size_t>(t) * 8;
        void* block = platform::AllocateLowMemory(size);
        if (block == nullptr || !platform::IsLowMemory(block, size)) ++failures[t];
        platform::FreeLowMemory(block, size);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Each thread counts only into its own slot, so the failure counts need no lock.
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
}

}  // namespace
