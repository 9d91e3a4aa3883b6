// The arithmetic of the surface analysis, apart from any drawing: how a test mode is rated by its
// frames a second, which sizes a type reaches with a very good and a good frame rate, which type
// leads, and the texts the analysis builds, cut to their fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/config_file.h"

namespace mpeg {

// A mode is very good at the display's 60 frames a second, good from 30 (what a 25 or 30 frames
// a second MPEG video needs), too slow below; the first too slow mode ends a type's modes.
inline constexpr int kVeryGoodFrameRate = 60;
inline constexpr int kGoodFrameRate = 30;
enum class ModeRating { kVeryGood, kGood, kTooSlow };
ModeRating RateMode(int framesPerSecond);

// The largest sizes a type reached so far with a very good frame rate (V) and with a good or very
// good one (G); (0, 0) while there is none.
struct ReachedSizes {
  common::TestMode veryGood;
  common::TestMode good;
  // Takes a mode's rating: a very good mode at least as large both ways as V becomes V and G, a
  // good one at least as large both ways as G becomes G. True when G is now this size: the type
  // competes for the winner at this mode.
  bool Take(ModeRating rating, int width, int height);
};

// A type's score at a mode: the frames a second of its last draw there times its "MPEGFORMATS"
// weight, kept at the largest 32-bit number.
int32_t Score(int framesPerSecond, int32_t weight);

// Whether a type that reached mode with score takes the lead from the winner so far (bestMode -1:
// none): a higher mode always does, a lower never; at the same mode only a strictly smaller score
// does, so that an equal one keeps the type listed first.
bool TakesTheLead(int32_t bestMode, int32_t bestScore, int32_t mode, int32_t score);

// The fields of the result, in characters.
inline constexpr size_t kDescriptionLimit = 79;
inline constexpr size_t kTypeNameLimit = 39;
inline constexpr size_t kAdviceTextLimit = 300;

// The first limit characters of a text.
std::string CutText(std::string_view text, size_t limit);
// A type's description as the head of its block and in the recommendation: with ": " after it,
// cut to kDescriptionLimit.
std::string DescriptionLabel(std::string_view description);
// The advice box's text: the recommendation's start, the winner's description, a line break, the
// size up to which it is good, an empty line and the advice to rerun; cut to kAdviceTextLimit.
std::string AdviceText(std::string_view recommended, std::string_view description,
                       std::string_view upTo, std::string_view rerun);

}  // namespace mpeg
