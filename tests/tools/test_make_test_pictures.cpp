// The delivered test pictures (PICTURES/ in the program directory) as the program meets them:
// each surface type's file has the length its bit depth gives, and read by the display adapter's
// own pixel code it shows the test card, within what the type's format can hold. The generator
// that writes them, make-test-pictures, gives the same bytes on every run.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ddraw/pixels.h"
#include "engine/surface_types.h"
#include "engine/test_palette.h"
#include "picture_plan.h"
#include "platform/profile.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "test_card.h"

namespace {

namespace fs = std::filesystem;
using test_pictures::RgbPicture;

// Directory the delivered pictures are read from; every configured file name is joined onto it,
// and the generator's output is compared with its contents by file name.
const std::string kPictures = std::string(VIDPROBE_PROGRAM_DIR) + "/PICTURES";
const std::string kConfig = std::string(VIDPROBE_SOURCE_DIR) + "/data/VIDPROBE.INI";
const std::string kProfiles = std::string(VIDPROBE_SOURCE_DIR) + "/data/machine/WINDOWS/SYSTEM";
// Every picture covers kWidth × kHeight pixels. The values are held as int so the pixel arithmetic
// and the RECT given to the adapter stay in signed int.
constexpr int kWidth = static_cast<int>(engine::kSurfaceWidth);
constexpr int kHeight = static_cast<int>(engine::kSurfaceHeight);

// Reads the whole file on each call, so no test shares a parsed configuration or profile with
// another.
platform::profile::Snapshot ReadIni(const std::string& path) {
  return platform::profile::Snapshot(testsupport::ReadFile(path));
}

// Every (type, file) the configuration file names for the benchmark's pictures.
std::vector<std::pair<std::string, std::string>> ConfiguredPictures() {
  // Entries of the three sections are appended in that order and duplicates are kept, so a file
  // named for several types is listed once for each type.
  std::vector<std::pair<std::string, std::string>> pictures;
  const platform::profile::Snapshot config = ReadIni(kConfig);
  for (const char* section : {"TESTFILENAMES", "TESTFILES", "NOTESTFILES"}) {
    for (const auto& entry : config.Entries(section)) pictures.push_back(entry);
  }
  return pictures;
}

// A type name that the surface-type grammar rejects is recorded as a test failure without stopping
// the test, and the format of the value-initialised description is returned.
ddraw::DDPIXELFORMAT TypeFormat(const std::string& type) {
  ddraw::DDSURFACEDESC desc{};
  EXPECT_TRUE(engine::ParseSurfaceTypeGrammar(type, false, &desc)) << type;
  return desc.ddpfPixelFormat;
}

// Only the fields that define the pixel layout are compared. This lets a profile's offered type
// match a configured one with a different prefix, for example OVL_YUY2 against OFF_YUY2.
bool SameFormat(const ddraw::DDPIXELFORMAT& a, const ddraw::DDPIXELFORMAT& b) {
  return a.dwFlags == b.dwFlags && a.dwFourCC == b.dwFourCC && a.dwRGBBitCount == b.dwRGBBitCount &&
         a.dwRBitMask == b.dwRBitMask && a.dwGBitMask == b.dwGBitMask &&
         a.dwBBitMask == b.dwBBitMask;
}

// Only TESTFILENAMES is looked up here, so every type in kCases must be named in that section for
// its picture to be found.
std::string DeliveredFile(const std::string& type) {
  const platform::profile::Snapshot config = ReadIni(kConfig);
  return kPictures + "/" + config.GetString("TESTFILENAMES", type, "", 256);
}

// The test palette as the adapter's images hold palettes: 0x00BBGGRR, system index k + 1 for
// entry k, the other entries black.
std::vector<uint32_t> AdapterPalette(int size) {
  std::vector<uint32_t> palette(static_cast<size_t>(size), 0);
  const std::vector<uint32_t> entries = engine::TestPaletteEntries(size);
  for (size_t k = 0; k < entries.size(); ++k) palette[k + 1] = entries[k] & 0xFFFFFF;
  return palette;
}

// A type's delivered picture as the adapter shows it: 0x00RRGGBB a pixel.
struct Shown {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> pixels;
  adapter::PixelFormat format;
};
// Wraps the file bytes in an adapter Image and converts the whole rectangle with the adapter's own
// code. Non-palette formats also get a 256-entry palette, and nothing here reads it for them.
Shown ShowDelivered(const std::string& type) {
  Shown shown;
  const std::string bytes = testsupport::ReadFile(DeliveredFile(type));
  shown.bytes.assign(bytes.begin(), bytes.end());
  shown.format = adapter::PixelFormat::From(TypeFormat(type));
  const std::vector<uint32_t> palette =
      AdapterPalette(shown.format.layout == adapter::Layout::Palette4 ? 16 : 256);
  adapter::Image image;
  image.format = shown.format;
  image.width = kWidth;
  image.height = kHeight;
  // Rows are taken as adjacent at the adapter's minimum pitch, as the generator writes them
  // packed; the length check below confirms this before any pixel is read.
  image.pitch = adapter::MinimumPitch(shown.format, kWidth, 1);
  image.data = shown.bytes.data();
  image.palette = palette.data();
  // A file shorter or longer than pitch × height is not converted. Callers then fail on the size
  // of pixels instead of reading outside the bytes.
  if (static_cast<size_t>(image.pitch) * kHeight == shown.bytes.size()) {
    shown.pixels = adapter::ToRgb32(image, ddraw::RECT{0, 0, kWidth, kHeight});
  }
  return shown;
}

// Packs the card's three bytes, red first, into 0x00RRGGBB so that it compares directly with the
// adapter's pixels.
uint32_t CardPixel(const RgbPicture& card, int x, int y) {
  const uint8_t* p = card.At(x, y);
  return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

// i = 0, 1 and 2 give red, green and blue; for example Channel(0x123456, 1) is 0x34.
int Channel(uint32_t rgb, int i) {
  return static_cast<int>(rgb >> (16 - 8 * i) & 0xFF);
}

// The test palette colour nearest to a colour: least squared distance, the first of equals.
uint32_t NearestPaletteColour(int size, uint32_t rgb) {
  // Each entry is turned from 0x..BBGGRR into 0x00RRGGBB so that it compares with shown pixels.
  // The distance is at most 3 × 255² = 195075, which fits in int. The strict < keeps the first of
  // equal entries, and an empty palette gives 0.
  uint32_t best = 0;
  int bestDistance = INT_MAX;
  for (uint32_t entry : engine::TestPaletteEntries(size)) {
    const uint32_t colour = (entry & 0xFF) << 16 | (entry & 0xFF00) | (entry >> 16 & 0xFF);
    int distance = 0;
    for (int i = 0; i < 3; ++i) {
      distance += (Channel(colour, i) - Channel(rgb, i)) * (Channel(colour, i) - Channel(rgb, i));
    }
    if (distance < bestDistance) {
      bestDistance = distance;
      best = colour;
    }
  }
  return best;
}

// What each format can hold: the largest difference a channel may show from the card, or, for
// the palette formats, the nearest colour of the test palette exactly.
struct Case {
  const char* type;
  int tolerance;
  int paletteSize;
};
// 5 bits a channel: steps of 255 / 31, so half a step and a rounding. Packed YUV: 8-bit Y, U and
// V in video range, and back.
const Case kCases[] = {
    {"OFF_8R8G8B", 0, 0}, {"OFF_8X8R8G8B", 0, 0}, {"OFF_5R6G5B", 4, 0}, {"OFF_1X5R5G5B", 4, 0},
    {"OFF_YUY2", 3, 0},   {"OFF_UYVY", 3, 0},     {"OFF_PAL8", 0, 256}, {"OFF_PAL4", 0, 16},
};

// The expected length is depth × width × height / 8. At 16 bits each pixel takes two bytes; at 4
// bits one byte holds two pixels, so the file is half a byte per pixel.
TEST(TestPictures, EveryConfiguredTypeHasItsPictureOfTheLengthItsBitDepthGives) {
  const auto pictures = ConfiguredPictures();
  ASSERT_FALSE(pictures.empty());
  for (const auto& [type, file] : pictures) {
    const int depth = engine::PixelFormatBitDepth(TypeFormat(type));
    ASSERT_GT(depth, 0) << type;
    const std::string path = kPictures + "/" + file;
    ASSERT_TRUE(fs::is_regular_file(path)) << type << ": " << path;
    EXPECT_EQ(fs::file_size(path), static_cast<uintmax_t>(depth) * kWidth * kHeight / 8) << type;
  }
}

// Each space-separated code in the five keys of every .INI profile is a format the machine offers.
// It counts as covered when any configured picture has the same pixel format and its file exists,
// whatever prefix the configured type has. offers > 0 shows that the profiles were actually found
// and read.
TEST(TestPictures, EveryFormatTheShippedProfilesOfferHasAPicture) {
  const auto pictures = ConfiguredPictures();
  int offers = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(kProfiles)) {
    if (entry.path().extension() != ".INI") continue;
    const platform::profile::Snapshot profile = ReadIni(entry.path());
    const std::pair<const char*, const char*> keys[] = {{"Display", "Format"},
                                                        {"Offscreen", "FourCC"},
                                                        {"Offscreen", "RGB"},
                                                        {"Overlay", "FourCC"},
                                                        {"Overlay", "RGB"}};
    for (const auto& [section, key] : keys) {
      std::istringstream codes(profile.GetString(section, key, "", 1024));
      for (std::string code; codes >> code;) {
        ++offers;
        // The section decides the prefix: Display gives PRI_, Overlay gives OVL_, and Offscreen
        // gives OFF_.
        const std::string kind = section == std::string("Display")   ? "PRI_"
                                 : section == std::string("Overlay") ? "OVL_"
                                                                     : "OFF_";
        const std::string type = kind + code;
        bool found = false;
        for (const auto& [configured, file] : pictures) {
          // After the first match the || skips the right-hand side, so no more formats are parsed
          // for this code.
          found = found || (SameFormat(TypeFormat(configured), TypeFormat(type)) &&
                            fs::is_regular_file(kPictures + "/" + file));
        }
        EXPECT_TRUE(found) << entry.path().filename() << " [" << section << "] " << code;
      }
    }
  }
  EXPECT_GT(offers, 0);
}

// Palette formats must show exactly the palette colour nearest to each card colour. Every other
// format may differ from the card by at most its tolerance in any channel.
TEST(TestPictures, ReadByTheAdapterEachShowsTheCardAsItsFormatCanHoldIt) {
  const RgbPicture card = test_pictures::RenderTestCard();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    const Shown shown = ShowDelivered(c.type);
    ASSERT_EQ(shown.pixels.size(), static_cast<size_t>(kWidth) * kHeight);
    int worst = 0, wrongColours = 0;
    std::map<uint32_t, uint32_t> nearest;  // the card has few colours
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t want = CardPixel(card, x, y);
        const uint32_t got = shown.pixels[static_cast<size_t>(y) * kWidth + x];
        if (c.paletteSize != 0) {
          // A card colour seen for the first time is inserted with a placeholder and then given
          // its nearest colour; later pixels of that colour reuse the stored result.
          auto [it, added] = nearest.try_emplace(want, 0);
          if (added) it->second = NearestPaletteColour(c.paletteSize, want);
          wrongColours += got != it->second;
        } else {
          for (int i = 0; i < 3; ++i)
            worst = std::max(worst, std::abs(Channel(got, i) - Channel(want, i)));
        }
      }
    }
    if (c.paletteSize != 0) {
      EXPECT_EQ(wrongColours, 0);
    } else {
      EXPECT_LE(worst, c.tolerance);
    }
  }
}

// Within each line group, neighbouring pixels that differ on the card must still differ once
// shown. A lossy format may shift colours, but it must not merge two adjacent lines into one.
TEST(TestPictures, FineLinesStayDistinctInEveryFormat) {
  const RgbPicture card = test_pictures::RenderTestCard();
  ASSERT_FALSE(test_pictures::TestCardLineGroups().empty());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    const Shown shown = ShowDelivered(c.type);
    ASSERT_EQ(shown.pixels.size(), static_cast<size_t>(kWidth) * kHeight);
    auto at = [&](int x, int y) { return shown.pixels[static_cast<size_t>(y) * kWidth + x]; };
    for (const test_pictures::LineGroup& g : test_pictures::TestCardLineGroups()) {
      int edges = 0, lost = 0;
      for (int y = g.top; y < g.top + g.height; ++y) {
        for (int x = g.left; x < g.left + g.width; ++x) {
          // Lines in a vertical group alternate along x, so the neighbour is to the right; in a
          // horizontal group it is below. A neighbour outside the group is skipped.
          const int nx = g.vertical ? x + 1 : x, ny = g.vertical ? y : y + 1;
          if (nx >= g.left + g.width || ny >= g.top + g.height) continue;
          if (CardPixel(card, x, y) == CardPixel(card, nx, ny)) continue;
          ++edges;
          lost += at(x, y) == at(nx, ny);
        }
      }
      // edges > 0 shows that the group really holds lines on the card, so a lost count of zero
      // means something.
      EXPECT_GT(edges, 0) << "group at " << g.left << "," << g.top;
      EXPECT_EQ(lost, 0) << "group at " << g.left << "," << g.top << ", lines " << g.lineWidth;
    }
  }
}

// Valid indexes run from 1 to the number of test palette entries, because AdapterPalette places
// entry k at index k + 1.
TEST(TestPictures, PalettePicturesUseOnlyTheTestPalette) {
  for (const Case& c : kCases) {
    if (c.paletteSize == 0) continue;
    SCOPED_TRACE(c.type);
    const Shown shown = ShowDelivered(c.type);
    const int last = static_cast<int>(engine::TestPaletteEntries(c.paletteSize).size());
    ASSERT_GT(last, 0);
    std::map<int, int> outside;
    for (uint8_t byte : shown.bytes) {
      const std::vector<int> indexes =
          c.paletteSize == 16 ? std::vector<int>{byte >> 4, byte & 0x0F} : std::vector<int>{byte};
      for (int index : indexes) {
        if (index < 1 || index > last) ++outside[index];
      }
    }
    // The streamed message is built only when the expectation fails, so begin() is read only from
    // a non-empty map.
    EXPECT_TRUE(outside.empty()) << "first index outside: " << outside.begin()->first;
  }
}

// Runs the generator twice, each time with the configuration and every shipped profile, into two
// temporary directories. Files are compared by name because directory order is not fixed. Equal
// counts show that the second run wrote no extra files, and each file must also equal the
// delivered one.
TEST(TestPictures, TheGeneratorWritesTheSameBytesOnEveryRun) {
  std::vector<std::string> command = {MAKE_TEST_PICTURES_COMMAND, "--config", kConfig};
  for (const fs::directory_entry& entry : fs::directory_iterator(kProfiles)) {
    if (entry.path().extension() == ".INI") {
      command.push_back("--profile");
      command.push_back(entry.path());
    }
  }
  testsupport::TempDir first, second;
  for (const testsupport::TempDir* dir : {&first, &second}) {
    std::vector<std::string> run = command;
    run.push_back("--out");
    run.push_back(dir->path());
    const testsupport::ProgramResult result = testsupport::RunProgram(run);
    // A failing run stops the test and shows the generator's error output.
    ASSERT_EQ(result.status, 0) << result.err;
  }
  int files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(first.path())) {
    ++files;
    const std::string name = entry.path().filename();
    const std::string bytes = testsupport::ReadFile(entry.path());
    EXPECT_EQ(bytes, testsupport::ReadFile(second.Join(name))) << name;
    EXPECT_EQ(bytes, testsupport::ReadFile(kPictures + "/" + name)) << name << " as delivered";
  }
  EXPECT_EQ(files, static_cast<int>(std::distance(fs::directory_iterator(second.path()),
                                                  fs::directory_iterator())));
  EXPECT_GT(files, 0);
}

// The plan of the pictures from a configuration file and profiles, and what it refuses.
TEST(TestPicturePlan, NamesEachFileOnceAndRefusesWhatCannotBeDelivered) {
  // plan lists each picture as "file FORMAT type type; ". error is a text the refusal message must
  // contain.
  struct PlanCase {
    const char* config;
    const char* profile;
    const char* plan;   // file, format and types of each picture; empty when refused
    const char* error;  // what the refusal names
  };
  // The first plan accepts YUY2.DAT named for both OVL_YUY2 and OFF_YUY2 and gives one picture
  // listing both types. Pictures follow the order in which their files first appear. The refusals
  // are: one file named for two formats, a path climbing out with .., the unsupported type
  // OFF_IF09, and a profile offering UYVY or 8X8R8G8B with no picture.
  const PlanCase cases[] = {
      {"[TESTFILENAMES]\nOVL_YUY2=YUY2.DAT\nPRI_pal4=P4.DAT\n[NOTESTFILES]\nOFF_YUY2=YUY2.DAT\n"
       "OFF_5R6G5B0X=A.DAT\n",
       "[Display]\nFormat=PAL4\n[Offscreen]\nRGB=5R6G5B\nFourCC=YUY2\n",
       "YUY2.DAT YUY2 OVL_YUY2 OFF_YUY2; P4.DAT PAL4 PRI_pal4; A.DAT 5R6G5B OFF_5R6G5B0X; ", ""},
      {"[TESTFILENAMES]\nOFF_5R6G5B=A.DAT\nOFF_8R8G8B=A.DAT\n", "", "", "A.DAT"},
      {"[TESTFILES]\nOFF_YUY2=../YUY2.DAT\n", "", "", "../YUY2.DAT"},
      {"[TESTFILENAMES]\nOFF_IF09=IF09.DAT\n", "", "", "OFF_IF09"},
      {"[TESTFILENAMES]\nOFF_YUY2=YUY2.DAT\n", "[Overlay]\nFourCC=YUY2 UYVY\n", "", "UYVY"},
      {"[TESTFILENAMES]\nOFF_YUY2=YUY2.DAT\n", "[Display]\nFormat=8X8R8G8B\n", "", "8X8R8G8B"},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.config);
    std::vector<test_pictures::PlannedPicture> pictures;
    std::string error;
    // The configuration and each profile are passed as a pair of a name and its text. An empty
    // profile text offers nothing.
    const bool planned = test_pictures::PlanPictures({"config", c.config}, {{"profile", c.profile}},
                                                     &pictures, &error);
    std::string plan;
    for (const test_pictures::PlannedPicture& p : pictures) {
      plan += p.fileName + " " + std::string(p.format->code);
      for (const std::string& type : p.types) plan += " " + type;
      plan += "; ";
    }
    // A refusal is expected exactly when the case names an error.
    EXPECT_EQ(planned, *c.error == '\0') << error;
    if (planned) {
      EXPECT_EQ(plan, c.plan);
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

}  // namespace
