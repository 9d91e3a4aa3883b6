// The board maker's display driver's filter escape, as the adapter answers it through the
// platform's ExtEscape: the functions, the layout a request must have, parameter blocks that are
// not the program's low memory, modes with filters the driver lacks, and other drivers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ddraw/adapter.h"
#include "platform/abi/filter_escape.h"
#include "platform/display.h"
#include "platform/low_memory.h"
#include "support/adapter_machine.h"
#include "support/temp_dir.h"

namespace {

namespace fe = filter_escape;

constexpr uint32_t kUntouched = 0xA5A5A5A5;  // a value the driver never writes
constexpr size_t kArena = 4096;              // the low memory a parameter block lies in

// A request with its parameter block at the start of a page of low memory.
struct Request {
  Request() : arena(static_cast<uint8_t*>(platform::AllocateLowMemory(kArena))), block(arena) {}
  ~Request() { platform::FreeLowMemory(arena, kArena); }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  // Lays out a request for function with its block's size and value.
  void Prepare(uint32_t function, uint32_t value) {
    fe::StoreWord(block, fe::kSizeOffset, fe::BlockSize(function));
    fe::StoreWord(block, fe::kFunctionOffset, function);
    fe::StoreWord(block, fe::kValueOffset, value);
    fe::StoreWord(bytes, fe::kIdentifierOffset, fe::kIdentifier);
    fe::StoreWord(bytes, fe::kBlockOffset, platform::LowAddressWord(block));
    fe::StoreWord(bytes, fe::kZeroWordOffset, 0);
    fe::StoreWord(bytes, fe::kFixedWordOffset, fe::kFixedWord);
    fe::StoreWord(bytes, fe::kReservedOffset, 0);
  }
  uint32_t Value() const { return fe::LoadWord(block, fe::kValueOffset); }

  // Sends it on a device context of the whole screen; the driver's answer.
  int Send() {
    const platform::ScreenDC dc = platform::GetScreenDC();
    EXPECT_NE(dc, platform::kNoScreenDC);
    const int answer =
        platform::ExtEscape(dc, escape, inSize, withInput ? bytes : nullptr, 0, nullptr);
    platform::ReleaseScreenDC(dc);
    return answer;
  }

  uint8_t* arena;
  uint8_t* block;
  uint8_t bytes[fe::kRequestSize] = {};
  int escape = fe::kEscape;
  size_t inSize = fe::kRequestSize;
  bool withInput = true;
};

class FilterEscapeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The board maker's adapter with the X filter alone.
    machine_.WriteVariant("XONLY.INI", "TAVO.INI", "Filters=X Y", "Filters=X");
    Use("TAVO.INI");
  }
  // Starts the adapter on a profile; its filters are off.
  void Use(const char* profile) {
    machine_.Select(profile);
    platform::DisplayMode mode;
    ASSERT_TRUE(platform::GetDisplayMode(&mode)) << profile << ": " << adapter::LastError();
    adapter::SetFilterMode(0);
  }
  // One function sent in a well-formed request: the answer, and the block's value after.
  int Call(uint32_t function, uint32_t value, uint32_t* after) {
    Request request;
    request.Prepare(function, value);
    const int answer = request.Send();
    *after = request.Value();
    return answer;
  }

  testsupport::AdapterMachine machine_{VIDPROBE_ADAPTER_PROFILES, VIDPROBE_DDRAW_MODULE};
};

TEST_F(FilterEscapeTest, TheBoardMakersDriverAnswersItsFunctions) {
  struct Step {
    uint32_t function;
    uint32_t value;     // sent in the block
    uint32_t answered;  // the block's value afterwards
  };
  const Step steps[] = {
      {fe::kQueryFilterCaps, kUntouched, fe::kFilterX | fe::kFilterY},
      {fe::kGetFilterMode, kUntouched, 0},
      {fe::kSetFilterMode, fe::kFilterX | fe::kFilterY, fe::kFilterX | fe::kFilterY},
      {fe::kGetFilterMode, 0, fe::kFilterX | fe::kFilterY},
      {fe::kSetFilterMode, fe::kFilterY, fe::kFilterY},
      {fe::kGetFilterMode, 0, fe::kFilterY},
      {fe::kSetFilterMode, 0, 0},
      {fe::kGetFilterMode, kUntouched, 0},
  };
  for (const Step& step : steps) {
    uint32_t after = 0;
    EXPECT_EQ(Call(step.function, step.value, &after), 0) << std::hex << step.function;
    EXPECT_EQ(after, step.answered) << std::hex << step.function;
    if (step.function == fe::kSetFilterMode) {
      EXPECT_EQ(adapter::FilterMode(), step.value);
    }
  }
}

TEST_F(FilterEscapeTest, ARequestNotLaidOutAsTheEscapesIsRefusedAndItsBlockLeftAlone) {
  struct Case {
    const char* what;
    std::function<void(Request&)> spoil;
  };
  const Case cases[] = {
      {"as it should be", [](Request&) {}},
      {"another escape", [](Request& r) { r.escape = fe::kEscape - 1; }},
      {"a shorter request", [](Request& r) { r.inSize = 16; }},
      {"a longer request", [](Request& r) { r.inSize = 24; }},
      {"no request", [](Request& r) { r.withInput = false; }},
      {"another identifier",
       [](Request& r) { fe::StoreWord(r.bytes, fe::kIdentifierOffset, fe::kIdentifier + 1); }},
      {"the word that is 0", [](Request& r) { fe::StoreWord(r.bytes, fe::kZeroWordOffset, 1); }},
      {"the word that is 512",
       [](Request& r) { fe::StoreWord(r.bytes, fe::kFixedWordOffset, fe::kFixedWord - 1); }},
      {"an unknown function",
       [](Request& r) { fe::StoreWord(r.block, fe::kFunctionOffset, fe::kSetFilterMode + 1); }},
      {"another unknown function",
       [](Request& r) { fe::StoreWord(r.block, fe::kFunctionOffset, fe::kQueryFilterCaps - 1); }},
      {"the size of the mode's block",
       [](Request& r) {
         fe::StoreWord(r.block, fe::kSizeOffset, fe::BlockSize(fe::kGetFilterMode));
       }},
      {"a block of no size", [](Request& r) { fe::StoreWord(r.block, fe::kSizeOffset, 0); }},
      {"address 0", [](Request& r) { fe::StoreWord(r.bytes, fe::kBlockOffset, 0); }},
      // Memory that is not mapped: following the word would crash the test.
      {"an address nobody handed out",
       [](Request& r) { fe::StoreWord(r.bytes, fe::kBlockOffset, 0x1000); }},
      {"a block that runs past the end of its memory",
       [](Request& r) {
         uint8_t* late = r.arena + kArena - 12;
         std::memcpy(late, r.block, 12);
         fe::StoreWord(r.bytes, fe::kBlockOffset, platform::LowAddressWord(late));
         r.block = late;
       }},
      {"a block that was given back",
       [](Request& r) {
         void* gone = platform::AllocateLowMemory(kArena);
         ASSERT_NE(gone, nullptr);
         std::memcpy(gone, r.block, 16);
         platform::FreeLowMemory(gone, kArena);
         fe::StoreWord(r.bytes, fe::kBlockOffset, platform::LowAddressWord(gone));
       }},
  };
  for (const Case& c : cases) {
    Request request;
    request.Prepare(fe::kQueryFilterCaps, kUntouched);
    c.spoil(request);
    const bool wellFormed = &c == &cases[0];
    const int answer = request.Send();
    if (wellFormed) {
      EXPECT_EQ(answer, 0) << c.what;
      EXPECT_EQ(request.Value(), fe::kFilterX | fe::kFilterY) << c.what;
    } else {
      EXPECT_GT(answer, 0) << c.what;
      EXPECT_EQ(request.Value(), kUntouched) << c.what;
    }
  }
}

TEST_F(FilterEscapeTest, OnlyModesOfTheFiltersTheDriverHasAreSet) {
  struct Case {
    const char* profile;
    uint32_t mode;
    bool set;
  };
  const Case cases[] = {
      {"XONLY.INI", fe::kFilterX, true},
      {"XONLY.INI", fe::kFilterY, false},
      {"XONLY.INI", fe::kFilterX | fe::kFilterY, false},
      {"XONLY.INI", 0, true},
      {"TAVO.INI", fe::kFilterX | fe::kFilterY, true},
      {"TAVO.INI", 8, false},
      {"TAVO.INI", fe::kFilterX | 0x100, false},
  };
  constexpr uint32_t kBefore = fe::kFilterX;  // available on both
  for (const Case& c : cases) {
    Use(c.profile);
    ASSERT_TRUE(adapter::SetFilterMode(kBefore));
    uint32_t after = 0;
    const int answer = Call(fe::kSetFilterMode, c.mode, &after);
    EXPECT_EQ(answer <= 0, c.set) << c.profile << " " << c.mode << ": " << answer;
    EXPECT_EQ(adapter::FilterMode(), c.set ? c.mode : kBefore) << c.profile << " " << c.mode;
    EXPECT_EQ(Call(fe::kGetFilterMode, 0, &after), 0);
    EXPECT_EQ(after, adapter::FilterMode());
  }
  Use("XONLY.INI");
  uint32_t caps = 0;
  EXPECT_EQ(Call(fe::kQueryFilterCaps, 0, &caps), 0);
  EXPECT_EQ(caps, fe::kFilterX);
}

TEST_F(FilterEscapeTest, AdaptersWithoutTheBoardMakersDriverRefuseEveryFunction) {
  for (const char* profile : {"GENERIC.INI", "PAL8.INI", "NOOVERLAY.INI"}) {
    Use(profile);
    for (uint32_t function : {fe::kQueryFilterCaps, fe::kGetFilterMode, fe::kSetFilterMode}) {
      uint32_t after = 0;
      EXPECT_GT(Call(function, kUntouched, &after), 0) << profile << " " << std::hex << function;
      EXPECT_EQ(after, kUntouched) << profile << " " << std::hex << function;
    }
  }
}

}  // namespace
