/*
 * Implements the analysis arithmetic declared in the header: a frame rate is rated against two
 * thresholds, ReachedSizes keeps the largest very good and good sizes, and the texts are cut to
 * their fields.
 */
#include "mpeg/surface_rating.h"

#include <algorithm>
#include <limits>

namespace mpeg {

ModeRating RateMode(int framesPerSecond) {
  if (framesPerSecond >= kVeryGoodFrameRate) return ModeRating::kVeryGood;
  if (framesPerSecond >= kGoodFrameRate) return ModeRating::kGood;
  return ModeRating::kTooSlow;
}

bool ReachedSizes::Take(ModeRating rating, int width, int height) {
  const common::TestMode mode{width, height};
  if (rating == ModeRating::kVeryGood && width >= veryGood.width && height >= veryGood.height) {
    veryGood = mode;
    good = mode;
  } else if (rating == ModeRating::kGood && width >= good.width && height >= good.height) {
    good = mode;
  }
  // A repeat of the current G size also counts. Example: G is 800x600 and a good 640x480 arrives,
  // so G stays and the result is false; a very good 1024x768 sets V and G, so it is true.
  return rating != ModeRating::kTooSlow && good == mode;
}

int32_t Score(int framesPerSecond, int32_t weight) {
  // Multiplying in 64 bits keeps a large weight from overflowing, and the clamp brings the product
  // back into int32 range.
  const int64_t score = int64_t{framesPerSecond} * weight;
  return static_cast<int32_t>(std::clamp<int64_t>(score, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

bool TakesTheLead(int32_t bestMode, int32_t bestScore, int32_t mode, int32_t score) {
  // A bestMode of -1 is below any mode index of 0 or more, so the first type that reaches a mode
  // always leads.
  return bestMode < mode || (bestMode == mode && score < bestScore);
}

std::string CutText(std::string_view text, size_t limit) {
  return std::string(text.substr(0, limit));
}

std::string DescriptionLabel(std::string_view description) {
  return CutText(std::string(description) + ": ", kDescriptionLimit);
}

std::string AdviceText(std::string_view recommended, std::string_view description,
                       std::string_view upTo, std::string_view rerun) {
  std::string text(recommended);
  text.append(description).append("\n").append(upTo).append("\n\n").append(rerun);
  return CutText(text, kAdviceTextLimit);
}

}  // namespace mpeg
