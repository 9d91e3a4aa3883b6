// The test movie: the test card at the movie's size with a white bar that sweeps from the left
// edge to the right edge once every kSweepFrames frames, and the frame's number in seven-segment
// digits on a black box at the top. A frame depends on its number and the size alone, so the same
// frame of a short and a long movie is the same picture.
#pragma once

#include <string>

#include "test_card.h"

namespace test_movie {

using test_pictures::RgbPicture;

// Frames the bar takes from the left edge to the right edge (4 s at 25 frames a second).
inline constexpr int kSweepFrames = 100;

// The test card scaled to width x height (bilinear, exact arithmetic), or as drawn at its own
// size. False (and *error) when libswscale cannot scale it.
bool ScaledCard(int width, int height, RgbPicture* card, std::string* error);

// Frame `index` (0, 1, ...): the scaled card with the bar and the counter drawn over it.
RgbPicture MovieFrame(const RgbPicture& card, int index);

}  // namespace test_movie
