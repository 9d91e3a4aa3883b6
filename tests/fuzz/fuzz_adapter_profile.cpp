// Fuzz target for the display adapter's profile reader. Input: the bytes of a profile file. The
// reader must accept it with every value inside its documented range, or refuse it with a text
// that names the profile; it never crashes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ddraw/adapter_profile.h"
#include "memory_file.h"

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "adapter profile invariant broken: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = FuzzInputFile(data, size);
  adapter::Profile profile;
  std::string error;
  if (!adapter::ReadProfile(path, "FUZZ.INI", &profile, &error)) {
    Check(error.rfind("Display adapter profile FUZZ.INI", 0) == 0, "the refusal names the file");
    return 0;
  }
  Check(profile.name == "FUZZ.INI", "name");
  Check(profile.width >= 160 && profile.width <= 4096, "width");
  Check(profile.height >= 120 && profile.height <= 4096, "height");
  Check(profile.videoMemory >= 64 * 1024 && profile.videoMemory <= 256u * 1024 * 1024,
        "video memory");
  Check(profile.fragmentSize == 0 ||
            (profile.fragmentSize >= 4096 && profile.fragmentSize <= 256u * 1024 * 1024 &&
             (profile.fragmentSize & (profile.fragmentSize - 1)) == 0),
        "fragment size");
  Check(profile.alignStride == 0 || (profile.alignStride & (profile.alignStride - 1)) == 0,
        "stride alignment");
  Check(profile.overlays >= 0 && profile.overlays <= 8, "overlay count");
  Check(profile.overlays == 0 || !profile.overlayFourCC.empty() || !profile.overlayRgb.empty(),
        "overlay formats");
  Check(
      profile.blt || (!profile.bltStretch && !profile.bltColorConversion && !profile.bltColorFill),
      "blitter abilities need a blitter");
  Check(profile.boardDriver || profile.filterCaps == 0, "filters need the board driver");
  Check(profile.overheadMicroseconds <= 1000000, "overhead");
  Check(profile.bandwidth >= 1 && profile.bandwidth <= 100000, "bandwidth");
  return 0;
}
