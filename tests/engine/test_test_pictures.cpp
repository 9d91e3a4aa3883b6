// Test pictures: finding a type's file through the configuration and the picture folder (with the
// folder question), loading it through the LZ layer with its exact length, and resizing it for a
// primary type.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/config_file.h"
#include "common/settings.h"
#include "engine/surface_types.h"
#include "engine/test_pictures.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/ui/headless.h"
#include "support/log_box.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using ddraw::DDSURFACEDESC;
using testsupport::ReadFile;
using testsupport::WriteFile;

DDSURFACEDESC Type(const char* name) {
  DDSURFACEDESC desc;
  EXPECT_TRUE(engine::ParseSurfaceTypeGrammar(name, false, &desc)) << name;
  return desc;
}

// A picture whose every byte says where it stands, so that a wrong mapping shows.
std::string Picture(size_t bytes) {
  std::string picture(bytes, '\0');
  for (size_t i = 0; i < bytes; ++i) picture[i] = static_cast<char>((i * 7 + i / 352) & 0xFF);
  return picture;
}

// A context with a buffer the size the engine gives a test mode of width x height.
engine::TestDrawContext ContextFor(const DDSURFACEDESC& desc, int width, int height) {
  engine::TestDrawContext context;
  const int depth = engine::PixelFormatBitDepth(desc.ddpfPixelFormat);
  const bool primary = engine::SurfaceKind(desc) == ddraw::DDSCAPS_PRIMARYSURFACE;
  size_t bytes = primary
                     ? static_cast<size_t>(depth) * std::max(width, 352) * std::max(height, 288) / 8
                     : engine::TestPictureBytes(desc);
  context.testBuffer.reset(new uint8_t[bytes]());
  context.testBufferBytes = bytes;
  context.testBufferPointer = context.testBuffer.get();
  context.sourceRect = {0, 0, 352, 288};
  context.destRect = {0, 0, width, height};
  return context;
}

class TestPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    common::InitSettingsKey("TAVO", "Vidprobe", "2");
    ASSERT_EQ(platform::registry::CreateDatabase(), platform::registry::kErrorSuccess);
    common::SetConfigFilePath(dir_.Join("VIDPROBE.INI"));
    WriteFile(dir_.Join("VIDPROBE.INI"),
              "[TESTFILES]\r\nOFF_5R6G5B=RGB565.DAT\r\nOFF_DRIVE=C:\\PICS\\RGB565.DAT\r\n"
              "[NOTESTFILES]\r\nOFF_UYVY=UYVY.DAT\r\nOFF_GONE=GONE.DAT\r\n");
    std::filesystem::create_directories(dir_.Join("pictures/PICS"));
    WriteFile(dir_.Join("pictures/RGB565.DAT"), "x");
    WriteFile(dir_.Join("pictures/PICS/RGB565.DAT"), "x");
    WriteFile(dir_.Join("other/UYVY.DAT"), "x");
  }
  void SetPictureFolder(const std::string& folder) {
    common::SetSettingString("OPTIONS", "TESTFILEPATH", folder);
  }
  // Runs the search with a scripted user who answers the folder question.
  report::ResultCode Find(const char* type, const std::string& answers, std::string* path,
                          std::string* output) {
    std::ostringstream out, err;
    ui::HeadlessBackend backend(out, err);
    std::vector<ui::script::Action> actions;
    ui::script::ParseError error;
    EXPECT_TRUE(ui::script::ParseScript(answers, &actions, &error)) << error.message;
    backend.SetScript(std::move(actions));
    testsupport::LogBox log;
    report::ResultCode code = 0;
    EXPECT_EQ(backend.Run([&] { code = engine::FindTestPicture(type, &log.box(), path); }), 0)
        << err.str();
    *output = out.str() + log.text();
    return code;
  }

  testsupport::TempMachineRoot machine_;
  testsupport::TempDir dir_;
};

TEST_F(TestPictures, AFileIsFoundInThePictureFolderOrAfterTheFolderQuestion) {
  struct Case {
    const char* type;
    std::string folder;   // TESTFILEPATH before
    std::string answers;  // the user's answer to the folder question
    report::ResultCode code;
    std::string path;    // found
    std::string output;  // the prompt and the log
    std::string folderAfter;
  };
  const std::string pictures = dir_.Join("pictures");
  const std::string other = dir_.Join("other");
  // The folder question opens at the folder set now.
  const std::string question =
      "folder: Select path of test pictures | suggested " + pictures + "\n";
  const Case cases[] = {
      {"OFF_5R6G5B", pictures, "", 0, pictures + "/RGB565.DAT", "", pictures},
      // A drive letter and a leading backslash are no way out of the folder.
      {"OFF_DRIVE", pictures, "", 0, pictures + "/PICS\\RGB565.DAT", "", pictures},
      // Only in NOTESTFILES, and not in the folder: the user points to the right one.
      {"OFF_UYVY", pictures, "answer folder " + other + "\n", 0, other + "/UYVY.DAT", question,
       other},
      {"OFF_UYVY", pictures, "answer folder cancel\n", report::ERR_USERBREAK, "", question,
       pictures},
      {"OFF_GONE", pictures, "answer folder " + other + "\n", report::ERR_FILENOTFOUND, "",
       question + "File not found: " + other + "/GONE.DAT\r\n", other},
      {"OFF_NONE", pictures, "", report::ERR_FILENOTFOUND, "",
       "Unsupported surface type (no data file found).\r\n", pictures},
      {"", pictures, "", report::ERR_FILENOTFOUND, "", "Unknown surface type.\r\n", pictures},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.answers);
    SetPictureFolder(c.folder);
    std::string path, output;
    EXPECT_EQ(Find(c.type, c.answers, &path, &output), c.code);
    if (c.code == 0) {
      EXPECT_EQ(path, c.path);
    }
    EXPECT_EQ(output, c.output);
    EXPECT_EQ(common::ReadTestFilePath(), c.folderAfter);
  }
}

// Without a folder setting the pictures delivered beside the program are used: never the
// current directory, wherever the program was started.
TEST_F(TestPictures, AnEmptyFolderSettingMeansThePicturesBesideTheProgram) {
  SetPictureFolder("");
  EXPECT_EQ(common::TestPictureDirectory(), platform::ProgramDirectory() + "/PICTURES");
  // A setting longer than the 149 characters it is read with counts as none, never as a cut path.
  SetPictureFolder("/" + std::string(160, 'p'));
  EXPECT_EQ(common::TestPictureDirectory(), platform::ProgramDirectory() + "/PICTURES");
  SetPictureFolder("");
  EXPECT_EQ(common::TestPicturePath("RGB565.DAT"),
            platform::ProgramDirectory() + "/PICTURES/RGB565.DAT");
}

TEST_F(TestPictures, OnlyAFileOfExactlyThePicturesLengthIsLoaded) {
  const DDSURFACEDESC rgb565 = Type("OFF_5R6G5B");
  ASSERT_EQ(engine::TestPictureBytes(rgb565), 202752u);
  const std::string picture = Picture(202752);
  std::filesystem::create_directory(dir_.Join("a directory"));
  struct Case {
    const char* name;
    std::string bytes;  // "-": no such file
    report::ResultCode code;
  };
  const Case cases[] = {
      {"exact", picture, 0},
      {"one byte short", picture.substr(1), report::ERR_FILENOTFOUND},
      {"one byte long", picture + "x", report::ERR_FILENOTFOUND},
      {"empty", "", report::ERR_FILENOTFOUND},
      {"missing", "-", report::ERR_FILENOTFOUND},
      // An SZDD file that is cut short or corrupt.
      {"corrupt compressed",
       std::string("SZDD\x88\xF0\x27\x33\x41\x00\x00\x18\x03\x00", 14) + "\xFF\x01\x02",
       report::ERR_FILENOTFOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.Join(c.name);
    if (c.bytes != "-") WriteFile(path, c.bytes);
    engine::TestDrawContext context = ContextFor(rgb565, 352, 288);
    EXPECT_EQ(engine::LoadTestPicture(rgb565, context, path), c.code);
    if (c.code == 0) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(context.testBufferPointer), 202752), picture);
    }
  }
  engine::TestDrawContext context = ContextFor(rgb565, 352, 288);
  EXPECT_EQ(engine::LoadTestPicture(rgb565, context, dir_.Join("a directory")),
            report::ERR_FILENOTFOUND);
}

// Compressed pictures are expanded as they are read: accepted when they expand to the length.
TEST_F(TestPictures, ACompressedPictureIsAcceptedWhenItExpandsToTheLength) {
  if (std::string(VIDPROBE_MSCOMPRESS).empty()) GTEST_SKIP() << "mscompress is not installed";
  const DDSURFACEDESC pal8 = Type("OFF_PAL8");
  const std::string picture = Picture(101376);
  for (const std::string& bytes : {picture, picture + "tail"}) {
    const std::string plain = dir_.Join("PAL8.DAT");
    WriteFile(plain, bytes);
    std::filesystem::remove(plain + "_");
    testsupport::ProgramResult compressed = testsupport::RunProgram({VIDPROBE_MSCOMPRESS, plain});
    ASSERT_EQ(compressed.status, 0) << compressed.err;
    const std::string packed = plain + "_";
    ASSERT_EQ(ReadFile(packed).substr(0, 4), "SZDD");
    engine::TestDrawContext context = ContextFor(pal8, 352, 288);
    EXPECT_EQ(engine::LoadTestPicture(pal8, context, packed),
              bytes.size() == picture.size() ? 0 : report::ERR_FILENOTFOUND);
    if (bytes.size() == picture.size()) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(context.testBufferPointer), picture.size()),
                picture);
    }
  }
}

// A primary test draws the picture at the test mode's size: row y of the output is source row
// y x 288 / h, pixel x source pixel x x 352 / w, enlarging and shrinking.
TEST_F(TestPictures, APrimaryPictureIsResizedByTheNearestNeighbourMap) {
  struct Case {
    const char* type;
    int width, height;
  };
  const Case cases[] = {{"PRI_PAL8", 640, 480},     {"PRI_5R6G5B", 1024, 768},
                        {"PRI_8X8R8G8B", 200, 100}, {"PRI_PAL8", 352, 288},
                        {"PRI_8R8G8B", 721, 301},   {"PRI_PAL8", 353, 289},
                        {"PRI_5R6G5B", 1023, 100},  {"PRI_8X8R8G8B", 705, 577}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.width));
    const DDSURFACEDESC desc = Type(c.type);
    const size_t bytes = engine::TestPictureBytes(desc);
    const size_t pixel = bytes / (352 * 288);
    const std::string picture = Picture(bytes);
    const std::string path = dir_.Join("picture");
    WriteFile(path, picture);
    engine::TestDrawContext context = ContextFor(desc, c.width, c.height);
    ASSERT_EQ(engine::LoadTestPicture(desc, context, path), 0);
    const uint8_t* out = context.testBufferPointer;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const size_t from = (static_cast<size_t>(y) * 288 / c.height * 352 +
                             static_cast<size_t>(x) * 352 / c.width) *
                            pixel;
        const size_t to = (static_cast<size_t>(y) * c.width + x) * pixel;
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(out) + to, pixel),
                  picture.substr(from, pixel))
            << x << "," << y;
      }
    }
  }
  // Off-screen and overlay pictures stay as they are: the hardware stretches them.
  const DDSURFACEDESC offscreen = Type("OFF_5R6G5B");
  engine::TestDrawContext context = ContextFor(offscreen, 1024, 768);
  const std::string picture = Picture(202752);
  WriteFile(dir_.Join("off"), picture);
  ASSERT_EQ(engine::LoadTestPicture(offscreen, context, dir_.Join("off")), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(context.testBufferPointer), picture.size()),
            picture);
}

// A 4-bit picture cannot be resized: the buffer holds copies of it, one after another, and the
// test runs with a warning.
TEST_F(TestPictures, AFourBitPrimaryPictureIsTiledWithAWarning) {
  const DDSURFACEDESC pal4 = Type("PRI_PAL4");
  const std::string picture = Picture(50688);
  WriteFile(dir_.Join("PAL4.DAT"), picture);
  for (int width : {640, 352 + 2}) {
    engine::TestDrawContext context = ContextFor(pal4, width, 480);
    EXPECT_EQ(engine::LoadTestPicture(pal4, context, dir_.Join("PAL4.DAT")), report::ERR_NOENLARGE);
    const std::string buffer(reinterpret_cast<char*>(context.testBufferPointer),
                             context.testBufferBytes);
    for (size_t at = 0; at < buffer.size(); at += picture.size())
      ASSERT_EQ(buffer.substr(at, picture.size()), picture.substr(0, buffer.size() - at)) << at;
  }
  engine::TestDrawContext unchanged = ContextFor(pal4, 352, 288);
  EXPECT_EQ(engine::LoadTestPicture(pal4, unchanged, dir_.Join("PAL4.DAT")), 0);
}

}  // namespace

namespace {

// The pictures delivered beside the program: every type the delivered configuration names finds
// its file there, without a question, and loads with its exact length.
TEST_F(TestPictures, EveryTypeOfTheDeliveredConfigurationFindsItsDeliveredPicture) {
  common::SetConfigFilePath(std::string(VIDPROBE_SOURCE_DIR) + "/data/VIDPROBE.INI");
  SetPictureFolder(std::string(VIDPROBE_PROGRAM_DIR) + "/PICTURES");
  int types = 0;
  for (const char* section : {"TESTFILES", "NOTESTFILES"}) {
    for (const std::string& type : common::SectionKeys(section)) {
      SCOPED_TRACE(type);
      ++types;
      std::string path, output;
      ASSERT_EQ(Find(type.c_str(), "", &path, &output), 0) << output;
      EXPECT_EQ(output, "");
      const DDSURFACEDESC desc = Type(type.c_str());
      engine::TestDrawContext context = ContextFor(desc, 352, 288);
      EXPECT_EQ(engine::LoadTestPicture(desc, context, path), 0) << path;
    }
  }
  EXPECT_GE(types, 14);
}

}  // namespace
