// The program as a distribution installs it: cmake --install of this build tree into a staging
// directory (DESTDIR) with the prefix /usr, then the files a desktop needs and the installed
// program itself, which finds its program directory through /proc/self/exe.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ProgramResult;
using testsupport::ReadFile;
using testsupport::RunProgram;

// Names the desktop entry, the icon files and the AppStream file that the tests below look up
// under the staged prefix.
const std::string kAppId = VIDPROBE_APP_ID;

// All tests read one staged installation shared through static members; SetUp fails each test at
// once when that installation failed, so it is reported once and not as many missing files.
class InstalledProgram : public ::testing::Test {
 protected:
  // One installation for the whole suite.
  static void SetUpTestSuite() {
    // Both objects live on the heap from here until TearDownTestSuite, so every test of the suite
    // sees the same installed tree.
    stage_ = new testsupport::TempDir;
    // cmake -E env sets DESTDIR only for the install command, so files land under the staging
    // directory while the paths written into them still begin with /usr.
    install_ = new ProgramResult(
        RunProgram({VIDPROBE_CMAKE, "-E", "env", "DESTDIR=" + stage_->path(), VIDPROBE_CMAKE,
                    "--install", VIDPROBE_BUILD_DIR, "--prefix", "/usr"}));
  }
  static void TearDownTestSuite() {
    // The result goes before the staging directory, the reverse of the order of creation.
    delete install_;
    delete stage_;
  }
  void SetUp() override { ASSERT_EQ(install_->status, 0) << install_->out << install_->err; }

  // A path below the installed prefix.
  static std::string Installed(const std::string& relative) {
    // For example, Installed("bin/vidprobe") gives <stage>/usr/bin/vidprobe, because the prefix
    // /usr is placed below DESTDIR.
    return stage_->Join("usr/" + relative);
  }
  static std::string ProgramDir() { return Installed(VIDPROBE_INSTALL_DIR); }

  static testsupport::TempDir* stage_;
  static ProgramResult* install_;
};

// Null until SetUpTestSuite runs, which gtest does before any test of the suite.
testsupport::TempDir* InstalledProgram::stage_ = nullptr;
ProgramResult* InstalledProgram::install_ = nullptr;

// Runs a validator (or skips when it is not installed): it must pass without errors or warnings.
void ExpectValid(const char* validator, std::vector<std::string> argv) {
  // An empty path means the build found no such tool; GTEST_SKIP leaves this helper only and marks
  // the calling test skipped.
  if (std::string(validator).empty()) GTEST_SKIP() << argv[0] << " is not installed";
  // argv[0] held the tool's plain name for the skip message; the configured path replaces it
  // before the run.
  argv[0] = validator;
  ProgramResult result = RunProgram(argv);
  const std::string output = result.out + result.err;
  EXPECT_EQ(result.status, 0) << output;
  // desktop-file-validate writes "FILE: error: ..." and "FILE: warning: ...", appstreamcli "E: ..."
  // and "W: ..."; hints, infos and pedantic remarks may stay.
  for (const std::string& line : testsupport::SplitLines(output)) {
    EXPECT_FALSE(line.starts_with("E:") || line.starts_with("W:") ||
                 line.find(": error:") != std::string::npos ||
                 line.find(": warning:") != std::string::npos)
        << line;
  }
}

TEST_F(InstalledProgram, CommandsAreLinksIntoTheProgramDirectory) {
  for (std::string tool : {"vidprobe", "vidprobe-reg"}) {
    SCOPED_TRACE(tool);
    const std::string link = Installed("bin/" + tool);
    // ASSERT ends the test at the first command that is no link, since the checks below would
    // otherwise follow a regular file.
    ASSERT_TRUE(fs::is_symlink(link));
    // Relative, so that the staging directory is not part of it.
    EXPECT_TRUE(fs::read_symlink(link).is_relative()) << fs::read_symlink(link);
    // canonical resolves the relative link inside the stage, so both sides are equal only if the
    // link reaches the program directory's copy.
    EXPECT_EQ(fs::canonical(link), fs::canonical(ProgramDir() + "/" + tool));
    // access follows the link, so this checks the target's execute bit.
    EXPECT_EQ(access(link.c_str(), X_OK), 0);
  }
  for (const char* file : {"VIDPROBE.INI", "VIDPRENG.HLP", "VIDPRDEU.HLP", "MPEG/TESTCARD.MPG",
                           "machine/WINDOWS/SYSTEM.INI", "machine/WINDOWS/SYSTEM/DDRAW.DLL"})
    EXPECT_TRUE(fs::is_regular_file(ProgramDir() + "/" + file)) << file;
}

TEST_F(InstalledProgram, DesktopEntry) {
  const std::string path = Installed("share/applications/" + kAppId + ".desktop");
  std::map<std::string, std::string> entry;
  // Lines without '=', such as the group header, are skipped; when a key repeats, the later value
  // wins.
  for (const std::string& line : testsupport::SplitLines(ReadFile(path))) {
    size_t equals = line.find('=');
    if (equals != std::string::npos) entry[line.substr(0, equals)] = line.substr(equals + 1);
  }
  const std::map<std::string, std::string> expected = {
      {"Type", "Application"}, {"Name", "Vidprobe"}, {"Name[de]", "Vidprobe"},
      {"Exec", "vidprobe"},    {"Icon", kAppId},     {"Terminal", "false"}};
  // operator[] inserts an empty value for a missing key, so an absent key fails here as an empty
  // string.
  for (const auto& [key, value] : expected) EXPECT_EQ(entry[key], value) << key;
  for (const char* key : {"Comment", "Comment[de]", "Categories", "Keywords"})
    EXPECT_FALSE(entry[key].empty()) << key;
  ExpectValid(VIDPROBE_DESKTOP_FILE_VALIDATE, {"desktop-file-validate", path});
}

TEST_F(InstalledProgram, IconInTheHicolorTheme) {
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const std::string path = Installed("share/icons/hicolor/" + name + "/apps/" + kAppId + ".png");
    SCOPED_TRACE(path);
    QImage icon;
    ASSERT_TRUE(icon.load(QString::fromStdString(path), "PNG"));
    // For example, the 16 pixel size must load as a 16x16 image and is then sampled at (8,8) and
    // (0,0).
    EXPECT_EQ(icon.size(), QSize(size, size));
    // Drawn: the monitor fills the middle, the corners stay transparent.
    EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255);
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
  }
  const std::string svg = Installed("share/icons/hicolor/scalable/apps/" + kAppId + ".svg");
  ASSERT_TRUE(fs::is_regular_file(svg));
  // The SVG is installed unchanged, byte for byte equal to the source file.
  EXPECT_EQ(ReadFile(svg), ReadFile(VIDPROBE_SOURCE_DIR "/res/icons/APPICON.svg"));
}

TEST_F(InstalledProgram, AppStreamMetadata) {
  const std::string path = Installed("share/metainfo/" + kAppId + ".metainfo.xml");
  const std::string text = ReadFile(path);
  // These are plain substring searches, not parsed XML, so the attribute order and spacing inside
  // each tag must match exactly.
  const std::vector<std::string> parts = {
      "<component type=\"desktop-application\">", "<id>" + kAppId + "</id>",
      "<launchable type=\"desktop-id\">" + kAppId + ".desktop</launchable>",
      "<binary>vidprobe</binary>", "<binary>vidprobe-reg</binary>",
      // The version built is among the releases.
      "<release version=\"" VIDPROBE_VERSION "\""};
  for (const std::string& part : parts) EXPECT_NE(text.find(part), std::string::npos) << part;
  ExpectValid(VIDPROBE_APPSTREAMCLI, {"appstreamcli", "validate", "--no-net", path});
}

TEST_F(InstalledProgram, ManualPages) {
  for (std::string page : {"vidprobe", "vidprobe-reg"}) {
    SCOPED_TRACE(page);
    const std::string path = Installed("share/man/man1/" + page + ".1");
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("\n.TH "), std::string::npos);
    EXPECT_NE(text.find("\"Vidprobe " VIDPROBE_VERSION "\""), std::string::npos);
    // Without groff, a page is checked only for its title line and version.
    if (std::string(VIDPROBE_GROFF).empty()) continue;
    // Formats without a warning.
    ProgramResult result = RunProgram({VIDPROBE_GROFF, "-man", "-Tutf8", "-ww", "-z", path});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(InstalledProgram, InstalledProgramRunsFromItsOwnDirectory) {
  const std::string program = Installed("bin/vidprobe");
  // The installed link must resolve to another file than the build's program, or the runs below
  // would not exercise the installed copy.
  ASSERT_NE(fs::canonical(program), fs::canonical(VIDPROBE_COMMAND));

  ProgramResult version = RunProgram({program, "--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_TRUE(version.out.starts_with("vidprobe " VIDPROBE_VERSION)) << version.out;

  testsupport::TempMachineRoot root;
  ProgramResult info = RunProgram({program, "--info"});
  EXPECT_EQ(info.status, 0) << info.err;
  // canonical resolves the staging path, so it compares equal with the directory the program
  // reports.
  const std::string programDir = fs::canonical(ProgramDir()).string();
  EXPECT_NE(info.out.find("Program directory:     " + programDir + "\n"), std::string::npos)
      << info.out;

  ProgramResult run =
      RunProgram({program, "--headless", "--script", "-"}, "syscommand 16\nclick 1\nclick 2\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "open 102\n"
            "open 100\n"
            "close 100\n"
            "help: VIDPRENG.HLP HELP_QUIT 0\n"
            "close 102\n");
  EXPECT_EQ(run.err, "");
  // The machine root was provisioned from the installed template.
  EXPECT_TRUE(fs::is_regular_file(root.system() + "/DDRAW.DLL"));
}

}  // namespace
