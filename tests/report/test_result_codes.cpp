#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/abi/ddraw_results.h"
#include "report/result_codes.h"

namespace {

using report::ResultMessageId;

struct Case {
  int32_t code;
  uint16_t id;
};

TEST(ResultMessageId, KnownCodes) {
  const Case cases[] = {
      {ddraw::DDERR_ALREADYINITIALIZED, 1100},
      {ddraw::DDERR_NODIRECTDRAWSUPPORT, 1123},
      {ddraw::DDERR_NOOVERLAYHW, 1129},
      {ddraw::DDERR_OUTOFMEMORY, 1141},
      {static_cast<int32_t>(0x8876017Cu), 1142},  // DDERR_OUTOFVIDEOMEMORY
      {ddraw::DDERR_SURFACELOST, 1151},
      {ddraw::DDERR_WASSTILLDRAWING, 1160},
      {ddraw::DDERR_UNSUPPORTEDMODE, 1201},
      // The generic HRESULTs DirectDraw reuses are taken as their DirectDraw names.
      {static_cast<int32_t>(0x80004005u), 1105},  // E_FAIL
      {static_cast<int32_t>(0x80070057u), 1112},  // E_INVALIDARG
      {static_cast<int32_t>(0x8007000Eu), 1141},  // E_OUTOFMEMORY
      {static_cast<int32_t>(0x80004001u), 1156},  // E_NOTIMPL
      {-1, 145},
      {-4, 411},
      {-5, 406},
      {-6, 143},
      {-101, 140},
      {-102, 141},
      {-103, 142},
      {-201, 410},
      {-202, 408},
      {-203, 414},
      {-204, 409},
      {-206, 413},
      {-207, 133},
  };
  for (const Case& c : cases) EXPECT_EQ(ResultMessageId(c.code), c.id) << std::hex << c.code;
}

TEST(ResultMessageId, CodesWithoutEntryGiveTheUnknownMessage) {
  const int32_t codes[] = {
      0,
      -205,  // ERR_PICTUREMEMORY has no message of its own
      -2,
      -3,
      -7,
      -100,
      -208,                               // next to the program's codes
      static_cast<int32_t>(0x887601B3u),  // DDERR_CANTLOCKSURFACE
      ddraw::MakeDdHresult(591),          // beyond the published list
      ddraw::MakeDdHresult(4),
      ddraw::MakeDdHresult(6),
      static_cast<int32_t>(0x80070005u),  // another generic HRESULT
      8,
      1400,  // plain Win32 error numbers
  };
  for (int32_t code : codes) EXPECT_EQ(ResultMessageId(code), 144) << std::hex << code;
}

// The consecutive codes MAKE_DDHRESULT(560) to (590) take consecutive ids 1171 to 1201, and the
// DirectDraw codes use every id of 1100-1160 and 1171-1201 exactly once.
TEST(ResultMessageId, DirectDrawIdsAreConsecutiveAndComplete) {
  for (uint32_t n = 560; n <= 590; ++n)
    EXPECT_EQ(ResultMessageId(ddraw::MakeDdHresult(n)), 1171 + (n - 560)) << n;

  std::map<uint16_t, int> uses;
  for (uint32_t n = 0; n < 1024; ++n) {
    uint16_t id = ResultMessageId(ddraw::MakeDdHresult(n));
    if (id != 144) ++uses[id];
  }
  for (int32_t generic :
       {ddraw::E_FAIL, ddraw::E_INVALIDARG, ddraw::E_OUTOFMEMORY, ddraw::E_NOTIMPL})
    ++uses[ResultMessageId(generic)];
  std::set<uint16_t> expected;
  for (uint16_t id = 1100; id <= 1160; ++id) expected.insert(id);
  for (uint16_t id = 1171; id <= 1201; ++id) expected.insert(id);
  std::set<uint16_t> seen;
  for (auto [id, count] : uses) {
    EXPECT_EQ(count, 1) << "id " << id << " used more than once";
    seen.insert(id);
  }
  EXPECT_EQ(seen, expected);
}

}  // namespace
