/*
 * Turns a configuration file's text into the list of test pictures to write, then checks the
 * adapter profiles against that list. PlanPictures first reads the configuration's three file-name
 * sections in order. It maps each surface type to a format row and merges entries that share a
 * file name into one PlannedPicture that lists every type using it. Only after that list is
 * complete does it read each profile's offered codes, because each code must match the format of a
 * picture already planned. The first problem found stops the run with a message naming the file,
 * section and entry.
 */
#include "picture_plan.h"

#include <sstream>
#include <string_view>

#include "platform/profile.h"

namespace test_pictures {
namespace {

// The format of a surface type name: what follows the kind and "_", up to a second "_".
std::string_view TypeFormat(std::string_view type) {
  // Example: "OVERLAY_YUY2_X" gives "YUY2" and "DISPLAY_PAL8" gives "PAL8"; a name without "_"
  // gives an empty code.
  const size_t start = type.find('_');
  if (start == std::string_view::npos) return {};
  std::string_view format = type.substr(start + 1);
  return format.substr(0, format.find('_'));
}

// Accepts only a bare name with no directory or drive part: empty, ".", "..", and any name holding
// "/", "\" or ":" are refused.
bool PlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string::npos;
}

}  // namespace

bool PlanPictures(const NamedText& configuration, const std::vector<NamedText>& profiles,
                  std::vector<PlannedPicture>* pictures, std::string* error) {
  // Cleared first so the result holds only this configuration's pictures; on failure it keeps what
  // was planned up to the bad entry.
  pictures->clear();
  const platform::profile::Snapshot config(configuration.text);
  for (const char* section : {"TESTFILENAMES", "TESTFILES", "NOTESTFILES"}) {
    for (const auto& [type, fileName] : config.Entries(section)) {
      // An empty file name means no picture for that type, so the entry is skipped before its
      // format is checked.
      if (fileName.empty()) continue;
      const PictureFormat* format = FindPictureFormat(TypeFormat(type));
      if (format == nullptr) {
        *error = configuration.name + " [" + section + "] " + type +
                 ": no test picture can be drawn in this format";
        return false;
      }
      if (!PlainFileName(fileName)) {
        *error = configuration.name + " [" + section + "] " + type + ": " + fileName +
                 " is not a plain file name";
        return false;
      }
      // Found by exact, case-sensitive file name; each name is pushed once, so at most one entry
      // matches.
      PlannedPicture* planned = nullptr;
      for (PlannedPicture& p : *pictures) {
        if (p.fileName == fileName) planned = &p;
      }
      if (planned == nullptr) {
        pictures->push_back({fileName, format, {}});
        // Taken after push_back, which may move the vector's elements; the pointer is used only
        // within this entry.
        planned = &pictures->back();
      } else if (planned->format != format) {
        *error = configuration.name + ": " + fileName + " is named for " + planned->types[0] +
                 " and for " + type + ", which have different pixel formats";
        return false;
      }
      // A type named again, in the same or another section, is listed once.
      bool known = false;
      for (const std::string& t : planned->types) known = known || t == type;
      if (!known) planned->types.push_back(type);
    }
  }

  struct Offer {
    const char* section;
    const char* key;
  };
  const Offer offers[] = {
      {"Display", "Format"}, {"Offscreen", "FourCC"}, {"Offscreen", "RGB"},
      {"Overlay", "FourCC"}, {"Overlay", "RGB"},
  };
  for (const NamedText& profile : profiles) {
    const platform::profile::Snapshot snapshot(profile.text);
    for (const Offer& offer : offers) {
      // Codes are separated by white space; a missing key gives "" and so no codes.
      std::istringstream codes(snapshot.GetString(offer.section, offer.key, "", 4096));
      std::string code;
      while (codes >> code) {
        const PictureFormat* format = FindPictureFormat(code);
        bool delivered = false;
        // Formats are compared by row pointer, so two codes that FindPictureFormat resolves to one
        // row count as the same format.
        for (const PlannedPicture& p : *pictures) delivered = delivered || p.format == format;
        // A code without a format row fails with the same message as one whose format no picture
        // has.
        if (format == nullptr || !delivered) {
          *error = profile.name + " [" + offer.section + "] " + offer.key + "=" + code +
                   ": the configuration file names no test picture in this format";
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace test_pictures
