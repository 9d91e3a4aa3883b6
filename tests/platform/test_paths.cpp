/*
 * Tests how the platform layer maps the emulated machine onto the host and back. MachineRoot takes
 * its root from VIDPROBE_ROOT, then XDG_DATA_HOME, then HOME, and the Windows, system and registry
 * paths are derived from that root. ResolvePath turns backslashed names into host paths, ignoring
 * letter case only inside the root. ProvisionMachineRoot fills a root from a template folder and
 * keeps a manifest so it can tell later what it copied. DocumentsDirectory reads the user-dirs
 * configuration, and a final test checks that single-byte program names reach the real UTF-8 names
 * on disk. Environment changes go through ScopedEnv objects, so each value lasts only as long as
 * its object.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>

#include "platform/files.h"
#include "platform/paths.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using testsupport::TempDir;
using testsupport::TempMachineRoot;
using testsupport::WriteFile;

using testsupport::ScopedEnv;

// HOME stays fixed for the whole test, so the XDG fallbacks below have a known home folder to fall
// back on.
TEST(MachineRoot, ChosenFromTheEnvironment) {
  ScopedEnv home("HOME", "/home/user");
  {
    // The trailing slash is deliberate: MachineRoot is expected to drop it, and every derived path
    // is built from the trimmed root, so there is no doubled slash.
    ScopedEnv root("VIDPROBE_ROOT", "/srv/probe/");
    EXPECT_EQ(platform::MachineRoot(), "/srv/probe");
    EXPECT_EQ(platform::WindowsDirectory(), "/srv/probe/WINDOWS");
    EXPECT_EQ(platform::SystemDirectory(), "/srv/probe/WINDOWS/SYSTEM");
    EXPECT_EQ(platform::RegistryFile(), "/srv/probe/WINDOWS/SYSTEM.DAT");
  }
  // A null value unsets VIDPROBE_ROOT for the rest of the test, which is what lets the XDG and
  // HOME fallbacks be reached.
  ScopedEnv root("VIDPROBE_ROOT", nullptr);
  {
    ScopedEnv data("XDG_DATA_HOME", "/data");
    // The root is XDG_DATA_HOME plus "vidprobe/machine".
    EXPECT_EQ(platform::MachineRoot(), "/data/vidprobe/machine");
  }
  {
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    // With no XDG_DATA_HOME, the root is HOME plus ".local/share/vidprobe/machine".
    EXPECT_EQ(platform::MachineRoot(), "/home/user/.local/share/vidprobe/machine");
  }
  {
    // A relative XDG_DATA_HOME is not valid and is ignored.
    ScopedEnv data("XDG_DATA_HOME", "relative");
    EXPECT_EQ(platform::MachineRoot(), "/home/user/.local/share/vidprobe/machine");
  }
}

TEST(ResolvePath, BackslashesAndLetterCaseInsideTheMachineRoot) {
  // The two files are created with a letter case that differs from the way the cases below spell
  // them, so a match has to ignore case.
  TempMachineRoot root;
  WriteFile(root.system() + "/DDraw.dll", "x");
  WriteFile(root.windows() + "/system.ini", "[mci]\n");
  struct Case {
    std::string given;
    std::string expected;
  };
  // In each case the existing components come back in their real on-disk spelling, and every
  // backslash becomes a slash.
  const Case cases[] = {
      {root.path() + "\\windows\\SYSTEM\\ddraw.DLL", root.system() + "/DDraw.dll"},
      {root.path() + "/Windows/System.INI", root.windows() + "/system.ini"},
      // Missing components are kept as given, so the result can name a new file.
      {root.path() + "\\windows\\NEW.TXT", root.windows() + "/NEW.TXT"},
      {root.path() + "/windows/missing/x.dat", root.windows() + "/missing/x.dat"},
  };
  // The given name is streamed with any failure so the failing case can be identified.
  for (const Case& c : cases) EXPECT_EQ(platform::ResolvePath(c.given), c.expected) << c.given;
}

// Outside the machine root only the separators change: "file.TXT" comes back as given, even though
// "File.txt" exists.
TEST(ResolvePath, OutsideTheRootLetterCaseCounts) {
  // A machine root exists for this test, but other is a separate temporary folder, so its paths
  // lie outside that root.
  TempMachineRoot root;
  TempDir other;
  WriteFile(other.Join("File.txt"), "x");
  EXPECT_EQ(platform::ResolvePath(other.path() + "\\file.TXT"), other.path() + "/file.TXT");
  EXPECT_EQ(platform::ResolvePath(other.path() + "\\File.txt"), other.Join("File.txt"));
}

// Two files differ only in case, and each exact spelling resolves to itself rather than to its
// case-insensitive twin.
TEST(ResolvePath, ExactNameWinsOverOtherCase) {
  TempMachineRoot root;
  WriteFile(root.windows() + "/a.ini", "lower");
  WriteFile(root.windows() + "/A.INI", "upper");
  EXPECT_EQ(platform::ResolvePath(root.windows() + "/A.INI"), root.windows() + "/A.INI");
  EXPECT_EQ(platform::ResolvePath(root.windows() + "/a.ini"), root.windows() + "/a.ini");
}

TEST(ProvisionMachineRoot, CopiesWhatIsMissingAndKeepsWhatExists) {
  TempDir templ;
  WriteFile(templ.Join("WINDOWS/SYSTEM.INI"), "[mci]\r\nmpegvideo=VOVOZOZU.DRV\r\n");
  WriteFile(templ.Join("WINDOWS/SYSTEM/PROFILE.INI"), "[mode]\r\n");
  TempDir base;
  const std::string root = base.Join("machine");

  // The first call into a root that does not exist yet creates it and copies both template files
  // byte for byte, CR LF included.
  platform::ProvisionResult first = platform::ProvisionMachineRoot(root, templ.path());
  ASSERT_TRUE(first.ok) << first.message;
  EXPECT_TRUE(first.created);
  EXPECT_EQ(testsupport::ReadFile(root + "/WINDOWS/SYSTEM.INI"),
            "[mci]\r\nmpegvideo=VOVOZOZU.DRV\r\n");
  EXPECT_TRUE(std::filesystem::exists(root + "/WINDOWS/SYSTEM/PROFILE.INI"));

  // The user's own changes survive a second start, a removed file stays removed, and a file a
  // newer template brings arrives.
  WriteFile(root + "/WINDOWS/SYSTEM.INI", "[mci]\r\n");
  // This simulates use between starts: the user edits one file and deletes another, and the
  // template gains a file.
  std::filesystem::remove(root + "/WINDOWS/SYSTEM/PROFILE.INI");
  WriteFile(templ.Join("WINDOWS/SYSTEM/NEWER.DRV"), "driver");
  // created is true again here, because NEWER.DRV was copied, so the flag reports that something
  // was copied and not only that the root was made.
  platform::ProvisionResult second = platform::ProvisionMachineRoot(root, templ.path());
  ASSERT_TRUE(second.ok);
  EXPECT_TRUE(second.created);
  EXPECT_EQ(testsupport::ReadFile(root + "/WINDOWS/SYSTEM.INI"), "[mci]\r\n");
  // The deleted file is not brought back, because the manifest records it as copied before.
  EXPECT_FALSE(std::filesystem::exists(root + "/WINDOWS/SYSTEM/PROFILE.INI"));
  EXPECT_EQ(testsupport::ReadFile(root + "/WINDOWS/SYSTEM/NEWER.DRV"), "driver");

  // There is nothing new to copy this time, so created is false.
  platform::ProvisionResult third = platform::ProvisionMachineRoot(root, templ.path());
  EXPECT_TRUE(third.ok);
  EXPECT_FALSE(third.created);
  EXPECT_FALSE(std::filesystem::exists(root + "/WINDOWS/SYSTEM/PROFILE.INI"));

  // A root made before the manifest existed: what it lacks is copied once.
  std::filesystem::remove(root + "/" + platform::kProvisionManifest);
  // Without the manifest, every template file the root lacks counts as new, so PROFILE.INI returns
  // once.
  ASSERT_TRUE(platform::ProvisionMachineRoot(root, templ.path()).ok);
  EXPECT_TRUE(std::filesystem::exists(root + "/WINDOWS/SYSTEM/PROFILE.INI"));
}

// The root already holds lower-case "windows/system" folders, and the test expects them to be
// reused rather than a second "WINDOWS" tree created.
TEST(ProvisionMachineRoot, ExistingDirectoriesInOtherCaseAreUsed) {
  TempDir templ;
  WriteFile(templ.Join("WINDOWS/SYSTEM.INI"), "new");
  TempDir root;
  WriteFile(root.Join("windows/system/keep.txt"), "k");
  WriteFile(root.Join("windows/system.ini"), "old");
  platform::ProvisionResult result = platform::ProvisionMachineRoot(root.path(), templ.path());
  ASSERT_TRUE(result.ok);
  EXPECT_FALSE(std::filesystem::exists(root.Join("WINDOWS")));
  // The existing file keeps its content even though the template's copy differs.
  EXPECT_EQ(testsupport::ReadFile(root.Join("windows/system.ini")), "old");
}

TEST(ProvisionMachineRoot, FailsClearlyWhenTheRootCannotBeMade) {
  TempDir base;
  WriteFile(base.Join("file"), "not a directory");
  // A regular file sits where a parent directory must be, so the root cannot be created.
  platform::ProvisionResult result = platform::ProvisionMachineRoot(base.Join("file/machine"), "");
  EXPECT_FALSE(result.ok);
  // The message must name the path it failed on.
  EXPECT_NE(result.message.find("file/machine"), std::string::npos) << result.message;
}

// The documents folder as xdg-user-dir names it, with its fallbacks.
TEST(DocumentsDirectory, FromUserDirsThenDocumentsThenHome) {
  // HOME points at a temporary folder, and XDG_CONFIG_HOME is unset, so the configuration is read
  // from HOME/.config.
  TempDir home;
  ScopedEnv homeVar("HOME", home.path().c_str());
  ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  std::filesystem::create_directories(home.Join(".config"));
  // "Dokumente" and "Other place" exist throughout; only "Documents" is created or removed per
  // case.
  std::filesystem::create_directories(home.Join("Dokumente"));
  std::filesystem::create_directories(home.Join("Other place"));
  struct Case {
    const char* name;
    std::optional<std::string> userDirs;  // none: no user-dirs.dirs
    bool documentsExists;
    std::string expected;
  };
  const Case cases[] = {
      {"no configuration, no ~/Documents", std::nullopt, false, home.path()},
      {"no configuration", std::nullopt, true, home.Join("Documents")},
      {"relative to $HOME", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", true,
       home.Join("Dokumente")},
      {"absolute, escaped blank kept",
       "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
       "XDG_DOCUMENTS_DIR=\"" +
           home.Join("Other\\ place") + "\"\n",
       true, home.Join("Other place")},
      {"the last line counts",
       "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", true,
       home.Join("Dokumente")},
      {"$HOME alone: the home folder", "XDG_DOCUMENTS_DIR=\"$HOME/\"\n", true, home.path()},
      {"a folder that is not there", "XDG_DOCUMENTS_DIR=\"$HOME/Gone\"\n", true,
       home.Join("Documents")},
      {"neither absolute nor $HOME", "XDG_DOCUMENTS_DIR=\"Dokumente\"\n", false, home.path()},
  };
  // Each case starts clean; std::filesystem::remove just returns false when the path is absent, so
  // the first round does not throw.
  for (const Case& c : cases) {
    std::filesystem::remove(home.Join(".config/user-dirs.dirs"));
    if (c.userDirs) WriteFile(home.Join(".config/user-dirs.dirs"), *c.userDirs);
    std::filesystem::remove(home.Join("Documents"));
    if (c.documentsExists) std::filesystem::create_directories(home.Join("Documents"));
    EXPECT_EQ(platform::DocumentsDirectory(), c.expected) << c.name;
  }
  // XDG_CONFIG_HOME moves the file; a relative one is ignored.
  TempDir config2;
  // Here the blank in "Other place" is written plainly inside the quotes, not escaped.
  WriteFile(config2.Join("user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/Other place\"\n");
  {
    // An absolute XDG_CONFIG_HOME moves the file lookup to that folder.
    ScopedEnv moved("XDG_CONFIG_HOME", config2.path().c_str());
    EXPECT_EQ(platform::DocumentsDirectory(), home.Join("Other place"));
  }
  // This relative value is ignored, so HOME/.config/user-dirs.dirs is read; it stays set until the
  // test ends.
  ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
  WriteFile(home.Join(".config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(platform::DocumentsDirectory(), home.Join("Dokumente"));
}

// Only letter case is ignored: a length difference or a different non-letter character still makes
// the names unequal.
TEST(EqualsIgnoreCase, Cases) {
  EXPECT_TRUE(platform::EqualsIgnoreCase("TestModes", "TESTMODES"));
  EXPECT_FALSE(platform::EqualsIgnoreCase("TESTMODE", "TESTMODES"));
  EXPECT_FALSE(platform::EqualsIgnoreCase("a_b", "a-b"));
}

}  // namespace

namespace {

// The program's names are single-byte text, the file system's UTF-8: a name with umlauts goes
// out and comes back intact.
TEST(OsNames, NonAsciiNamesCrossTheBoundary) {
  testsupport::TempDir base;
  // The two names spell the same folder, one in UTF-8 for the file system and one in the program's
  // single-byte text.
  const std::string osDir = base.Join("J\xC3\xBCrgen");  // "Jürgen" in UTF-8
  const std::string ansiDir = base.Join("J\xFCrgen");    // and in the program's text
  std::filesystem::create_directories(osDir + "/SYSTEM");
  testsupport::WriteFile(osDir +
                             "/Gr\xC3\xBC\xC3\x9F"
                             "e.ini",
                         "[a]\r\n");

  // OsPath converts both the characters and the separators.
  EXPECT_EQ(platform::OsPath(ansiDir + "\\SYSTEM"), osDir + "/SYSTEM");
  EXPECT_TRUE(platform::files::IsDirectory(ansiDir + "/SYSTEM"));
  EXPECT_TRUE(platform::files::Exists(ansiDir + "/Gr\xFC\xDF"
                                                "e.ini"));
  // The pattern "*.INI" matches a name that ends in ".ini", and the entry name comes back in the
  // program's single-byte form.
  auto entries = platform::files::FindEntries(ansiDir + "/*.INI");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name,
            "Gr\xFC\xDF"
            "e.ini");

  // The variable holds the UTF-8 form, while MachineRoot returns the single-byte form.
  ScopedEnv root("VIDPROBE_ROOT", osDir.c_str());
  EXPECT_EQ(platform::MachineRoot(), ansiDir);
  // The template path does not exist, yet provisioning succeeds and creates WINDOWS/SYSTEM under
  // the real UTF-8 folder.
  platform::ProvisionResult result =
      platform::ProvisionMachineRoot(platform::MachineRoot(), base.Join("no-template"));
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_TRUE(std::filesystem::is_directory(osDir + "/WINDOWS/SYSTEM"));
  EXPECT_EQ(platform::SystemDirectory(), ansiDir + "/WINDOWS/SYSTEM");
}

}  // namespace
