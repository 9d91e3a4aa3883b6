// make-test-pictures --config VIDPROBE.INI [--profile PROFILE.INI]... --out DIRECTORY
//   Writes the test card as the test picture of every surface type the configuration file names
//   (see picture_plan.h), each file in its type's pixel format, into DIRECTORY.
// make-test-pictures --png FILE.png [--through FORMAT]
//   Writes the test card as a PNG picture; with a palette format (PAL8, PAL4), as that format's
//   test picture looks through its test palette.
#include <QImage>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "picture_formats.h"
#include "picture_plan.h"
#include "test_card.h"

namespace {

using namespace test_pictures;

// Returns 2, the status both modes give for a command line they cannot use, apart from the 1 of a
// failed read, plan or write.
int Usage() {
  std::fprintf(stderr,
               "usage: make-test-pictures --config VIDPROBE.INI [--profile PROFILE.INI]... --out "
               "DIRECTORY\n"
               "       make-test-pictures --png FILE.png [--through PAL8|PAL4]\n");
  return 2;
}

// Reads the whole file byte for byte, with no newline translation, and names the text by its path.
// An empty file reads as an empty text and succeeds. Only a file that cannot be opened, or a read
// error, gives false.
bool ReadText(const std::string& path, NamedText* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->name = path;
  text->text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Success is judged after close(), so an error in the final flush also counts as a failed write.
bool WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

// Reads the configuration and then each profile in the order given, and stops at the first that
// cannot be read. The card is rendered once and reused for every planned format. The first failure
// ends the run with status 1, and files already written stay in the directory.
int WritePictures(const std::string& configPath, const std::vector<std::string>& profilePaths,
                  const std::string& directory) {
  NamedText config;
  if (!ReadText(configPath, &config)) {
    std::fprintf(stderr, "make-test-pictures: cannot read %s\n", configPath.c_str());
    return 1;
  }
  std::vector<NamedText> profiles(profilePaths.size());
  for (size_t i = 0; i < profilePaths.size(); ++i) {
    if (!ReadText(profilePaths[i], &profiles[i])) {
      std::fprintf(stderr, "make-test-pictures: cannot read %s\n", profilePaths[i].c_str());
      return 1;
    }
  }
  std::vector<PlannedPicture> pictures;
  std::string error;
  if (!PlanPictures(config, profiles, &pictures, &error)) {
    std::fprintf(stderr, "make-test-pictures: %s\n", error.c_str());
    return 1;
  }
  // The directory error is ignored: a directory that exists is fine, and one that could not be
  // made shows up as a failure to write the first file.
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  const RgbPicture card = RenderTestCard();
  for (const PlannedPicture& p : pictures) {
    std::vector<uint8_t> bytes;
    if (!WritePicture(*p.format, card, &bytes, &error)) {
      std::fprintf(stderr, "make-test-pictures: %s: %s\n", p.fileName.c_str(), error.c_str());
      return 1;
    }
    const std::filesystem::path path = std::filesystem::path(directory) / p.fileName;
    if (!WriteBytes(path, bytes)) {
      std::fprintf(stderr, "make-test-pictures: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}

// With no --through, the card is saved as drawn. Otherwise the card is first encoded as that
// palette format's indexes and then decoded back through the test palette, so the PNG shows the
// nearest-colour result.
int WritePng(const std::string& path, const std::string& through) {
  RgbPicture picture = RenderTestCard();
  if (!through.empty()) {
    const PictureFormat* format = FindPictureFormat(through);
    std::vector<uint8_t> bytes;
    std::string error;
    // Only palette formats are accepted here. FindPictureFormat matches their codes in any case,
    // so "pal4" works, while RGB and YUV codes return status 2.
    if (format == nullptr || format->paletteSize == 0) {
      std::fprintf(stderr, "make-test-pictures: %s is not a palette format\n", through.c_str());
      return 2;
    }
    if (!WritePicture(*format, picture, &bytes, &error) ||
        !ShowThroughPalette(*format, bytes, &picture)) {
      std::fprintf(stderr, "make-test-pictures: %s: %s\n", through.c_str(), error.c_str());
      return 1;
    }
  }
  // The QImage wraps picture's bytes without copying them, so picture must outlive it. Rows are
  // width * 3 bytes with no padding.
  const QImage image(picture.rgb.data(), picture.width, picture.height, picture.width * 3,
                     QImage::Format_RGB888);
  // PNG is lossless, so the quality argument only chooses how hard Qt compresses.
  if (!image.save(QString::fromLocal8Bit(path.c_str()), "PNG", 0)) {
    std::fprintf(stderr, "make-test-pictures: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

// Every option takes a value, so an option left with no value gives the usage text. A repeated
// option replaces the earlier value, except --profile, which collects each one.
int main(int argc, char** argv) {
  std::string config, out, png, through;
  std::vector<std::string> profiles;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return Usage();
    const std::string value = argv[++i];
    if (option == "--config") {
      config = value;
    } else if (option == "--profile") {
      profiles.push_back(value);
    } else if (option == "--out") {
      out = value;
    } else if (option == "--png") {
      png = value;
    } else if (option == "--through") {
      through = value;
    } else {
      return Usage();
    }
  }
  // The mode follows from which options are set, and mixing the two modes is a usage error.
  // --through is accepted only with --png.
  if (!png.empty() && config.empty() && out.empty() && profiles.empty())
    return WritePng(png, through);
  if (!config.empty() && !out.empty() && png.empty() && through.empty()) {
    return WritePictures(config, profiles, out);
  }
  return Usage();
}
