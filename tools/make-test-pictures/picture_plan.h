// Which test pictures to write: one file for each name the configuration file gives a surface
// type (sections TESTFILENAMES, TESTFILES and NOTESTFILES), in the pixel format of that type,
// and a check that every format a shipped adapter profile can create ([Display] Format=,
// [Offscreen] and [Overlay] FourCC= and RGB=) has such a file.
#pragma once

#include <string>
#include <vector>

#include "picture_formats.h"

namespace test_pictures {

struct PlannedPicture {
  std::string fileName;
  const PictureFormat* format = nullptr;
  std::vector<std::string> types;  // the surface types that use it
};

struct NamedText {
  std::string name;  // for messages
  std::string text;
};

// The pictures of a configuration file's text, checked against the profiles' texts. False (and
// *error) for a type whose format has no row, a file name two formats share or that is not a
// plain file name, or a profile format without a picture.
bool PlanPictures(const NamedText& configuration, const std::vector<NamedText>& profiles,
                  std::vector<PlannedPicture>* pictures, std::string* error);

}  // namespace test_pictures
