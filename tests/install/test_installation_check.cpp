/*
 * Checks the installation rules read from the configuration file: path macro expansion, INI entry
 * rules, and file rules on existence, date, version and an INI entry that names the file. It also
 * covers the search for copies in more than one directory and the reports these checks write into
 * a log edit box. InstallationCheckTest gives each test a temporary machine root, a temporary
 * configuration file that Rules rewrites, and a dialog whose edit box 1012 is the log. TakeLog
 * returns and clears the log, so each expectation sees one check's output. FileRuleTest adds
 * modules with known versions and dates, while DeliveredRulesTest provisions the root from the
 * installed template and reads the delivered configuration.
 */
#include "install/installation_check.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/config_file.h"
#include "engine/test_engine.h"
#include "platform/paths.h"
#include "platform/strings.h"
#include "platform/ui/ui.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using install::CheckResult;
using platform::resources::Language;
using testsupport::WriteFile;

// Seconds since 1970 of a calendar day at noon, UTC.
int64_t DayAt(int year, unsigned month, unsigned day) {
  using namespace std::chrono;
  // The date's days since 1970 in seconds, plus 12 hours; for example, DayAt(1970, 1, 1) is 43200.
  return duration_cast<seconds>(
             sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}}
                 .time_since_epoch())
             .count() +
         12 * 3600;
}

void SetLastWrite(const std::string& path, int64_t seconds) {
  // Sets both the access and the modification time to seconds; flags 0 follows a symbolic link.
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A temporary machine root, a configuration file holding the rule sections of a test, and a
// result log.
class InstallationCheckTest : public ::testing::Test {
 protected:
  // dialog_ is declared before log_, so it is built first and log_ can be created on it with the
  // template's only control.
  InstallationCheckTest() : dialog_(Template()), log_(dialog_, Template().controls[0]) {
    platform::resources::OverrideLanguage(Language::English);
    // Points the rule lookups at VIDPROBE.INI in the temporary directory, the file that Rules
    // writes; the destructor sets an empty path again.
    common::SetConfigFilePath(config_.Join("VIDPROBE.INI"));
  }
  ~InstallationCheckTest() override {
    platform::resources::OverrideLanguage(std::nullopt);
    common::SetConfigFilePath(std::string());
  }
  static ui::DialogTemplate Template() {
    ui::DialogTemplate t;
    t.name = "TEST";
    t.controls.push_back({1012, ui::ControlKind::Edit, "", 0, 0, 100, 100, ui::kMultiline});
    return t;
  }
  void Rules(std::string_view text) { WriteFile(config_.Join("VIDPROBE.INI"), text); }
  std::string Win(std::string_view name) const { return root_.windows() + "/" + std::string(name); }
  std::string Sys(std::string_view name) const { return root_.system() + "/" + std::string(name); }
  // Returns the log and empties it, so the next expectation sees only what the next check writes.
  std::string TakeLog() {
    std::string text = log_.text();
    log_.SetText(std::string());
    return text;
  }

  testsupport::TempMachineRoot root_;
  testsupport::TempDir config_;
  ui::Dialog dialog_;
  ui::EditBox log_;
};

// Each of %WINDOWS% and %SYSTEM% is matched in any case and expanded once, at its first place. The
// directory keeps its own case while the rest of the path is upper-cased. For example,
// "%WINDOWS%;%WINDOWS%;..." keeps its second %WINDOWS% as written, %SYSTEM%%WINDOWS% expands both,
// and the unknown %WINDOW% stays as it is.
TEST_F(InstallationCheckTest, PathMacrosAreExpandedOnceInUpperCase) {
  const std::string win = platform::WindowsDirectory();
  const std::string sys = platform::SystemDirectory();
  const struct {
    const char* path;
    std::string expanded;
  } cases[] = {
      {"%windows%\\system.ini", win + "\\SYSTEM.INI"},
      {"%System%/Ddraw.dll", sys + "/DDRAW.DLL"},
      {"%WINDOWS%;%WINDOWS%;%SYSTEM%;%SYSTEM%", win + ";%WINDOWS%;" + sys + ";%SYSTEM%"},
      {"%SYSTEM%%WINDOWS%", sys + win},
      {"c:\\plain\\name.ini", "C:\\PLAIN\\NAME.INI"},
      {"%WINDOW%", "%WINDOW%"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(install::ExpandPathMacros(c.path), c.expanded) << c.path;
}

TEST_F(InstallationCheckTest, IniEntryRules) {
  // The long entry holds 79 a's followed by TAIL, so reading it up to 79 characters leaves only
  // the a's.
  WriteFile(Win("TEST.INI"), "[boot]\r\ndisplay.drv=tavo.drv\r\nshell=Progman.exe\r\nlong=" +
                                 std::string(79, 'a') + "TAIL\r\n");
  // A directory with an INI file's name, which must not count as an INI file.
  fs::create_directories(Win("DIR.INI"));
  testsupport::TempDir outside;
  WriteFile(outside.Join("Lower.ini"), "[Sec]\r\nkey=Value\r\n");
  const std::string outsideIni = outside.Join("Lower.ini");
  const struct {
    const char* key;
    std::string value;
    CheckResult code;
  } cases[] = {
      {"display.drv", "%WINDOWS%/TEST.INI,boot,TAVO", install::CheckPassed},
      {"display.drv", "%WINDOWS%/TEST.INI,boot,tavo.drv", install::CheckPassed},
      {"display.drv", "%WINDOWS%/TEST.INI,boot,VGA", install::IniValueWrong},
      {"display.drv", "%WINDOWS%/TEST.INI,boot,", install::CheckPassed},
      {"missing", "%WINDOWS%/TEST.INI,boot,", install::IniEntryMissing},
      {"missing", "%WINDOWS%/TEST.INI,boot,TAVO", install::IniEntryMissing},
      // Negated rules: the entry may be absent; present, it must not hold the text.
      {"missing", "%WINDOWS%/TEST.INI,boot,!TAVO", install::CheckPassed},
      {"missing", "%WINDOWS%/TEST.INI,boot,!", install::CheckPassed},
      {"display.drv", "%WINDOWS%/TEST.INI,boot,!", install::CheckPassed},
      {"display.drv", "%WINDOWS%/TEST.INI,boot,!Tavo", install::IniValueForbidden},
      {"display.drv", "%WINDOWS%/TEST.INI,boot,!VGA", install::CheckPassed},
      // Blanks are removed before the value is read; extra fields are not looked at.
      {"shell", "  %WINDOWS% / TEST.INI ,  boot , PROG MAN ", install::CheckPassed},
      {"shell", "%WINDOWS%/TEST.INI,boot,progman,x,,y,", install::CheckPassed},
      // Missing fields and extra commas.
      {"shell", "%WINDOWS%/TEST.INI", install::IniEntryMissing},
      {"shell", "%WINDOWS%/TEST.INI,,boot,progman", install::IniEntryMissing},
      {"shell", ",boot,progman", install::IniFileMissing},
      {"shell", ",,,", install::IniFileMissing},
      // The INI file: a bare name is found in the Windows directory; a directory, a missing
      // file or a pipe is no INI file; a path outside the machine root keeps its letter case.
      {"shell", "test.ini,boot,PROGMAN", install::CheckPassed},
      {"shell", "%WINDOWS%/NOSUCH.INI,boot,", install::IniFileMissing},
      {"shell", "%WINDOWS%/DIR.INI,boot,", install::IniFileMissing},
      {"key", outsideIni + ",sec,VALUE", install::CheckPassed},
      // The entry is read up to 79 characters.
      {"long", "%WINDOWS%/TEST.INI,boot," + std::string(79, 'a'), install::CheckPassed},
      {"long", "%WINDOWS%/TEST.INI,boot,TAIL", install::IniValueWrong},
  };
  // A rule value holds the INI file, the section and the required text. The text is matched in any
  // case as part of the entry's value, so TAVO passes for tavo.drv, and an empty text only needs
  // the entry to exist. An empty INI field gives IniFileMissing, and an empty section gives
  // IniEntryMissing.
  for (const auto& c : cases)
    EXPECT_EQ(install::CheckIniEntry(c.key, c.value), c.code) << c.key << " = " << c.value;

  // A FIFO named like an INI file counts as a missing file, even under a negated rule that an
  // absent entry would pass.
  ASSERT_EQ(mkfifo(Win("PIPE.INI").c_str(), 0644), 0);
  EXPECT_EQ(install::CheckIniEntry("shell", "%WINDOWS%/PIPE.INI,boot,!x"), install::IniFileMissing);
  if (geteuid() != 0) {  // root reads any file
    WriteFile(Win("LOCKED.INI"), "[boot]\r\nshell=x\r\n");
    fs::permissions(Win("LOCKED.INI"), fs::perms::none);
    EXPECT_EQ(install::CheckIniEntry("shell", "%WINDOWS%/LOCKED.INI,boot,!x"),
              install::IniFileMissing);
  }
}

TEST_F(InstallationCheckTest, IniEntryReports) {
  WriteFile(Win("SYSTEM.INI"), "[boot]\r\ndisplay.drv=tavo.drv\r\n");
  Rules(
      "[DDRAWENTRIES]\r\n"
      "display.drv = %windows%/system.ini, boot, VGA\r\n"
      "shell = %WINDOWS%/SYSTEM.INI, boot, PROGMAN\r\n"
      "passes = \r\n"
      "DISPLAY.DRV = %WINDOWS%/SYSTEM.INI, boot, ignored duplicate\r\n"
      "mouse.drv = %WINDOWS%/NOSUCH.INI, boot\r\n"
      "[TAVODDRAWENTRIES]\r\n"
      "display.drv = %WINDOWS%/SYSTEM.INI, boot, !TAVO\r\n"
      "[CORVANEENTRIES]\r\n"
      "display.drv = %WINDOWS%/SYSTEM.INI, boot, TAVO\r\n"
      "network = %WINDOWS%/SYSTEM.INI, boot, !NET\r\n");
  const std::string ini = root_.windows() + "/SYSTEM.INI";
  EXPECT_EQ(install::CheckIniEntries(&log_, "DDRAWENTRIES"), 0);
  EXPECT_EQ(TakeLog(),
            "Wrong value in INI-entry:\r\n"
            "  INI-file:" +
                ini +
                "\r\n"
                "  Section:[boot]\r\n"
                "  Entry: display.drv=VGA\r\n\r\n"
                "INI-entry not found: \r\n"
                "  INI-file:" +
                ini +
                "\r\n"
                "  Section:[boot]\r\n"
                "  Entry: shell=PROGMAN\r\n\r\n"
                "INI-file not found: \r\n"
                "  " +
                root_.windows() + "/NOSUCH.INI\r\n\r\n");
  EXPECT_EQ(install::CheckIniEntries(&log_, "tavoddrawentries"), 0);
  EXPECT_EQ(TakeLog(),
            "Forbidden value in INI-entry:\r\n"
            "  INI-file:" +
                ini +
                "\r\n"
                "  Section:[boot]\r\n"
                "  Entry: display.drv=TAVO\r\n\r\n");
  // CORVANEENTRIES passes because tavo.drv holds TAVO and the absent network entry satisfies !NET,
  // so nothing is written.
  EXPECT_EQ(install::CheckIniEntries(&log_, "CORVANEENTRIES"), 1);
  // A section that does not exist counts as passed and writes nothing.
  EXPECT_EQ(install::CheckIniEntries(&log_, "NOSUCHSECTION"), 1);
  EXPECT_EQ(TakeLog(), "");
}

// Module files with version information: DDRAW.DLL (4.3.0.0) and a fixture (3.10.7.2).
class FileRuleTest : public InstallationCheckTest {
 protected:
  // DDRAW.DLL and PLAIN.TXT get fixed dates at noon of 15 January 1997 and 30 April 1996;
  // FIXTURE.DRV keeps the time of its copy.
  void SetUp() override {
    fs::copy_file(VIDPROBE_DDRAW_MODULE, Sys("DDRAW.DLL"));
    fs::copy_file(VIDPROBE_FIXTURE_VERSIONED_MODULE, Sys("FIXTURE.DRV"));
    WriteFile(Sys("PLAIN.TXT"), "no version here");
    SetLastWrite(Sys("DDRAW.DLL"), DayAt(1997, 1, 15));
    SetLastWrite(Sys("PLAIN.TXT"), DayAt(1996, 4, 30));
  }
  // Returns the result and, when name is given, the file name the report would show; the required
  // text is dropped.
  CheckResult Check(std::string_view key, std::string_view value, std::string* name = nullptr) {
    std::string required, shown;
    CheckResult code = install::CheckInstalledFile(key, value, &required, &shown);
    if (name != nullptr) *name = shown;
    return code;
  }
};

// A value's fields are the existence keyword, the least date as year.month.day, and the least
// version. After blanks are removed, "MUST EXIST" reads as MUSTEXIST, while EXIST requires
// nothing. A file dated on the required day passes: DDRAW.DLL is dated 1997.01.15, so that date
// passes and 1997.01.16 is too old.
TEST_F(FileRuleTest, ExistenceAndDates) {
  const struct {
    const char* key;
    const char* value;
    CheckResult code;
    const char* name;
  } cases[] = {
      {"nosuch.dll", "MUSTEXIST", install::FileMissing, "NOSUCH.DLL"},
      {"nosuch.dll", "mustexist,1996.05.01,4.0", install::FileMissing, "NOSUCH.DLL"},
      {"nosuch.dll", "", install::CheckPassed, "NOSUCH.DLL"},
      {"nosuch.dll", "MUST EXIST", install::FileMissing, "NOSUCH.DLL"},
      {"nosuch.dll", "EXIST", install::CheckPassed, "NOSUCH.DLL"},
      // A directory is not the file.
      {"SYSTEM", "MUSTEXIST", install::FileMissing, "SYSTEM"},
      // A bare name is found in the system directory; the name shown is the file's own.
      {"ddraw.dll", "MUSTEXIST", install::CheckPassed, "DDRAW.DLL"},
      {"ddraw.dll", "MUSTEXIST,1996.05.01", install::CheckPassed, "DDRAW.DLL"},
      {"ddraw.dll", "MUSTEXIST,1997.01.15", install::CheckPassed, "DDRAW.DLL"},
      {"ddraw.dll", "MUSTEXIST,1997.01.16", install::FileTooOld, "DDRAW.DLL"},
      {"ddraw.dll", ",1997.02.01", install::FileTooOld, "DDRAW.DLL"},
      {"ddraw.dll", ",1998", install::FileTooOld, "DDRAW.DLL"},
      {"ddraw.dll", ",1997", install::CheckPassed, "DDRAW.DLL"},
      // Empty components are skipped; a component that is not a number reads as 0.
      {"ddraw.dll", ",.02.", install::FileTooOld, "DDRAW.DLL"},
      {"ddraw.dll", ",..20", install::FileTooOld, "DDRAW.DLL"},
      {"ddraw.dll", ",..14", install::CheckPassed, "DDRAW.DLL"},
      {"ddraw.dll", ",abcd.ef.gh", install::CheckPassed, "DDRAW.DLL"},
      {"ddraw.dll", ",1997.x.99", install::CheckPassed, "DDRAW.DLL"},
      {"plain.txt", ",1996.05.01", install::FileTooOld, "PLAIN.TXT"},
      {"plain.txt", ",1996.04.30", install::CheckPassed, "PLAIN.TXT"},
  };
  for (const auto& c : cases) {
    std::string name;
    EXPECT_EQ(Check(c.key, c.value, &name), c.code) << c.key << " = " << c.value;
    EXPECT_EQ(name, c.name) << c.key << " = " << c.value;
  }
  // With a path, and with the macro shown expanded (a direct rule's key is looked up as written).
  std::string name;
  // A full path finds the file too, and the shown name is again the file's own upper-case name.
  EXPECT_EQ(Check(Sys("ddraw.dll"), "MUSTEXIST", &name), install::CheckPassed);
  EXPECT_EQ(name, "DDRAW.DLL");
  EXPECT_EQ(Check("x%system%/ddraw.dll", "MUSTEXIST", &name), install::FileMissing);
  EXPECT_EQ(name, "X" + root_.system() + "/DDRAW.DLL");
}

TEST_F(FileRuleTest, Versions) {
  const struct {
    const char* key;
    const char* value;
    CheckResult code;
  } cases[] = {
      {"DDRAW.DLL", ",,4.3", install::CheckPassed},
      {"DDRAW.DLL", ",,4.2.3.0", install::CheckPassed},
      {"DDRAW.DLL", ",,4.3.0.1", install::FileVersionTooOld},
      {"DDRAW.DLL", ",,4", install::CheckPassed},
      {"DDRAW.DLL", ",,5", install::FileVersionTooOld},
      {"FIXTURE.DRV", ",,3.10.7.2", install::CheckPassed},
      {"FIXTURE.DRV", ",,3.10.7.3", install::FileVersionTooOld},
      {"FIXTURE.DRV", ",,3.10.8", install::FileVersionTooOld},
      {"FIXTURE.DRV", ",,3.9.99.99", install::CheckPassed},
      {"FIXTURE.DRV", ",,3.010.07.02", install::CheckPassed},
      {"FIXTURE.DRV", ",,3.10.7.2.9", install::CheckPassed},
      {"FIXTURE.DRV", ",,3..9", install::CheckPassed},  // an empty component ends the test
      {"FIXTURE.DRV", ",,abc", install::CheckPassed},   // not a number: 0
      {"FIXTURE.DRV", ",,3.x.8", install::CheckPassed},
      // Beyond 16 bits a component is held at 65535, never wrapped to a small number.
      {"FIXTURE.DRV", ",,65539.10.7.2", install::FileVersionTooOld},
      {"FIXTURE.DRV", ",,-1", install::CheckPassed},
      // No version information: the version test passes.
      {"PLAIN.TXT", ",,9.9", install::CheckPassed},
      {"PLAIN.TXT", "MUSTEXIST,,9.9", install::CheckPassed},
  };
  for (const auto& c : cases) EXPECT_EQ(Check(c.key, c.value), c.code) << c.key << " = " << c.value;
}

// A key starting with % names an entry whose value is the file. The value's first two fields give
// the INI file and section, and the rest are the file rule, with a sixth field INENTRIES, in any
// case, that lets a missing entry pass. The shown name is the found file's own name, the entry's
// value when the file is missing, and the key in upper case when the entry is missing.
TEST_F(FileRuleTest, IndirectRules) {
  WriteFile(Win("SYSTEM.INI"),
            "[mci]\r\nmpegvideo=fixture.drv\r\ncdaudio=mcicda.drv\r\n"
            "[boot]\r\nshell=ddraw.dll /x /y\r\nlong=" +
                std::string(141, 'n') + "ddraw.dll\r\n");
  // The entry holds 150 characters; read up to 149, it loses its final l and names no file.
  const std::string cutName = std::string(141, 'n') + "ddraw.dl";  // 149 characters
  const struct {
    const char* key;
    const char* value;
    CheckResult code;
    std::string name;
  } cases[] = {
      {"%mpegvideo", "%WINDOWS%/SYSTEM.INI,mci,MUSTEXIST,,3.10", install::CheckPassed,
       "FIXTURE.DRV"},
      {"%mpegvideo", "%WINDOWS%/SYSTEM.INI,mci,MUSTEXIST,,3.11", install::FileVersionTooOld,
       "FIXTURE.DRV"},
      {"%mpegvideo", "%WINDOWS%/SYSTEM.INI,mci,,2100.01.01", install::FileTooOld, "FIXTURE.DRV"},
      {"%cdaudio", "%WINDOWS%/SYSTEM.INI,mci,MUSTEXIST", install::FileMissing, "mcicda.drv"},
      {"%cdaudio", "%WINDOWS%/SYSTEM.INI,mci", install::CheckPassed, "mcicda.drv"},
      // The entry's value is cut at its first blank for the lookup, not for the name shown.
      {"%shell", "%WINDOWS%/SYSTEM.INI,boot,MUSTEXIST", install::CheckPassed, "DDRAW.DLL"},
      {"%long", "%WINDOWS%/SYSTEM.INI,boot,MUSTEXIST", install::FileMissing, cutName},
      // A missing entry, section or INI file, or an empty entry name.
      {"%wave", "%WINDOWS%/SYSTEM.INI,mci,MUSTEXIST", install::IndirectEntryMissing, "%WAVE"},
      {"%wave", "%WINDOWS%/SYSTEM.INI,mci,MUSTEXIST,,,INENTRIES", install::CheckPassed, "%WAVE"},
      {"%wave", "%WINDOWS%/SYSTEM.INI,mci,,,,inentries", install::CheckPassed, "%WAVE"},
      {"%mpegvideo", "%WINDOWS%/SYSTEM.INI,nosuch,MUSTEXIST", install::IndirectEntryMissing,
       "%MPEGVIDEO"},
      {"%mpegvideo", "%WINDOWS%/NOSUCH.INI,mci", install::IndirectEntryMissing, "%MPEGVIDEO"},
      {"%mpegvideo", "", install::IndirectEntryMissing, "%MPEGVIDEO"},
      {"%", "%WINDOWS%/SYSTEM.INI,mci,MUSTEXIST", install::IndirectEntryMissing, "%"},
  };
  for (const auto& c : cases) {
    std::string name;
    EXPECT_EQ(Check(c.key, c.value, &name), c.code) << c.key << " = " << c.value;
    EXPECT_EQ(name, c.name) << c.key << " = " << c.value;
  }
  // The name read is at most 149 characters.
  EXPECT_EQ(install::ReadIndirectFileName("%long", "%WINDOWS%/SYSTEM.INI,boot"), cutName);
}

// Failures are listed in the section's order. An English date is shown as month.day.year, so
// 1998.05.01 appears as 05.01.1998, and the required version is shown without its blanks. A
// missing indirect entry reports the key without its % as the entry, and the rule with only a
// version passes.
TEST_F(FileRuleTest, FileReportsInBothLanguages) {
  WriteFile(Win("SYSTEM.INI"), "[mci]\r\nmpegvideo=fixture.drv\r\n");
  Rules(
      "[DDRAWFILES]\r\n"
      "missing.dll = MUSTEXIST\r\n"
      "ddraw.dll = MUSTEXIST, 1998.05.01, 4.3\r\n"
      "fixture.drv = MUSTEXIST, 1990.01.01, 3 . 10 . 8\r\n"
      "%wave = %WINDOWS%/SYSTEM.INI, mci, MUSTEXIST\r\n"
      "plain.txt = MUSTEXIST, 1996.5.1\r\n"
      "passes.dll = , , 9.9\r\n");
  const std::string oldFixture = "FIXTURE.DRV: File version too old. Version required: 3.10.8\r\n";
  const std::string wave = "Wrong value in INI-entry:\r\n  INI-file:" + root_.windows() +
                           "/SYSTEM.INI\r\n  Section:[mci]\r\n  Entry: wave\r\n\r\n";
  EXPECT_EQ(install::CheckInstalledFiles(&log_, "DDRAWFILES"), 0);
  // A date too short for the display form is shown as written.
  EXPECT_EQ(TakeLog(),
            "MISSING.DLL: File does not exist.\r\n"
            "DDRAW.DLL: File too old. Date required: 05.01.1998\r\n" +
                oldFixture + wave + "PLAIN.TXT: File too old. Date required: 1996.5.1\r\n");
  platform::resources::OverrideLanguage(Language::German);
  EXPECT_EQ(install::CheckInstalledFiles(&log_, "DDRAWFILES"), 0);
  const std::string german = TakeLog();
  // In German the date appears as day.month.year after the two texts loaded from the resource
  // tables, so only the form of the date is pinned here.
  EXPECT_NE(german.find(": " + platform::resources::LoadString(162, 150) +
                        platform::resources::LoadString(163, 150) + "01.05.1998\r\n"),
            std::string::npos)
      << german;
}

// Copies are listed with three spaces each, the Windows directory before the system directory, and
// the name matches in any case; a single copy or none passes and writes nothing.
TEST_F(FileRuleTest, CopiesInMoreThanOneDirectory) {
  fs::copy_file(Sys("DDRAW.DLL"), Win("ddraw.dll"));
  // Forty files matching one pattern check that the list is not cut short.
  for (int i = 0; i < 40; ++i) WriteFile(Sys("MANY" + std::to_string(i) + ".VXD"), "x");
  WriteFile(Win("ONLY.DLL"), "x");
  EXPECT_EQ(install::FindMultipleCopies(&log_, "DDRAW.DLL"), install::MultipleCopies);
  EXPECT_EQ(TakeLog(), "Multiple version of file found:\r\n   " + root_.windows() +
                           "/ddraw.dll\r\n   " + root_.system() + "/DDRAW.DLL\r\n");
  EXPECT_EQ(install::FindMultipleCopies(&log_, "ONLY.DLL"), install::CheckPassed);
  EXPECT_EQ(install::FindMultipleCopies(&log_, "NOSUCH.DLL"), install::CheckPassed);
  EXPECT_EQ(TakeLog(), "");

  // A pattern matching many files lists every one of them.
  EXPECT_EQ(install::FindMultipleCopies(&log_, "MANY*.VXD"), install::MultipleCopies);
  std::string many = TakeLog();
  ASSERT_EQ(many.rfind("Multiple version of file found:\r\n", 0), 0u) << many;
  for (int i = 0; i < 40; ++i) {
    EXPECT_NE(many.find("   " + root_.system() + "/MANY" + std::to_string(i) + ".VXD\r\n"),
              std::string::npos)
        << i;
  }

  // The copy search does not fail the section; it runs whether or not the rule held.
  Rules(
      "[DDRAWFILES]\r\n"
      "ddraw.dll = MUSTEXIST, , 4.3, , findmultiple\r\n"
      "only.dll = , , , , FINDMULTIPLE\r\n"
      "many*.vxd = , , , FINDMULTIPLE\r\n");
  // FINDMULTIPLE is read from the fifth field. many*.vxd puts it in the fourth, so no search runs
  // for it, and only.dll has a single copy. Only DDRAW.DLL's copies are reported, and the section
  // still passes.
  EXPECT_EQ(install::CheckInstalledFiles(&log_, "DDRAWFILES"), 1);
  EXPECT_EQ(TakeLog(), "Multiple version of file found:\r\n   " + root_.windows() +
                           "/ddraw.dll\r\n   " + root_.system() + "/DDRAW.DLL\r\n");
  Rules("[DDRAWFILES]\r\nddraw.dll = MUSTEXIST, , 9.0, , FINDMULTIPLE\r\n");
  // The failed version makes the section return 0, and the copy report still follows the rule's
  // own report.
  EXPECT_EQ(install::CheckInstalledFiles(&log_, "DDRAWFILES"), 0);
  EXPECT_EQ(TakeLog(),
            "DDRAW.DLL: File version too old. Version required: 9.0\r\n"
            "Multiple version of file found:\r\n   " +
                root_.windows() + "/ddraw.dll\r\n   " + root_.system() + "/DDRAW.DLL\r\n");
}

TEST_F(InstallationCheckTest, ValuesAndKeyNamesAreReadUpToTheirLimits) {
  // A rule value holds 149 characters (blanks count until they are removed): one more cuts the
  // keyword.
  auto padded = [](size_t length) { return "MUST" + std::string(length - 9, ' ') + "EXIST"; };
  // padded(149) is MUST, 140 blanks and EXIST. padded(150), read up to 149 characters, ends in
  // EXIS, so B.DLL carries no MUSTEXIST keyword and passes.
  Rules("[DDRAWFILES]\r\nA.DLL = " + padded(149) + "\r\nB.DLL = " + padded(150) + "\r\n");
  EXPECT_EQ(install::CheckInstalledFiles(&log_, "DDRAWFILES"), 0);
  EXPECT_EQ(TakeLog(), "A.DLL: File does not exist.\r\n");

  // Key names are read in a block of 255 characters: four names of 50 fit, the fifth does not.
  std::string rules = "[DDRAWFILES]\r\n";
  std::string expected;
  // Six names of 50 characters, A to F. Only the first four are read, so E and F write nothing,
  // although their files are missing as well.
  for (char c = 'A'; c <= 'F'; ++c) {
    std::string name = std::string(46, c) + ".DLL";
    rules += name + " = MUSTEXIST\r\n";
    if (c <= 'D') expected += name + ": File does not exist.\r\n";
  }
  Rules(rules);
  EXPECT_EQ(install::CheckInstalledFiles(&log_, "DDRAWFILES"), 0);
  EXPECT_EQ(TakeLog(), expected);
}

// The DirectDraw sections are checked in every state, and the board driver sections only in
// kBoardDriverFound, which adds their reports after the common ones. Each failing section's report
// is followed by one more CR LF. CORVANEFILES is not reported in any of these states, though its
// file is missing.
TEST_F(InstallationCheckTest, TheDialogsSequenceFollowsTheState) {
  WriteFile(Win("SYSTEM.INI"), "[display]\r\nprofile=GENERIC.INI\r\n");
  Rules(
      "[DDRAWENTRIES]\r\nprofile = %WINDOWS%/SYSTEM.INI, display, TAVO\r\n"
      "[DDRAWFILES]\r\nDDRAW.DLL = MUSTEXIST\r\n"
      "[TAVODDRAWENTRIES]\r\nprofile = %WINDOWS%/SYSTEM.INI, display, !GENERIC\r\n"
      "[TAVODDRAWFILES]\r\nTM_VXD.VXD = MUSTEXIST\r\n"
      "[CORVANEFILES]\r\nVOVOZOZU.DRV = MUSTEXIST\r\n");
  const std::string ini = root_.windows() + "/SYSTEM.INI";
  const std::string common = "Wrong value in INI-entry:\r\n  INI-file:" + ini +
                             "\r\n  Section:[display]\r\n  Entry: profile=TAVO\r\n\r\n\r\n"
                             "DDRAW.DLL: File does not exist.\r\n\r\n";
  const std::string board = "Forbidden value in INI-entry:\r\n  INI-file:" + ini +
                            "\r\n  Section:[display]\r\n  Entry: profile=GENERIC\r\n\r\n\r\n"
                            "TM_VXD.VXD: File does not exist.\r\n\r\n";
  const struct {
    int state;
    std::string log;
  } cases[] = {
      {engine::kDirectDrawNotFound, common},
      {engine::kDirectDrawFound, common},
      {engine::kBoardDriverFound, common + board},
  };
  for (const auto& c : cases) {
    install::RunInstallationCheck(&log_, c.state);
    EXPECT_EQ(TakeLog(), c.log) << c.state;
  }
  // Sections that pass add nothing, not even the empty line.
  WriteFile(Win("SYSTEM.INI"), "[display]\r\nprofile=TAVO.INI\r\n");
  // With the profile fixed and both files present, every section passes.
  WriteFile(Sys("DDRAW.DLL"), "x");
  WriteFile(Sys("TM_VXD.VXD"), "x");
  install::RunInstallationCheck(&log_, engine::kBoardDriverFound);
  EXPECT_EQ(TakeLog(), "");
  // Without any rule sections there is nothing to report.
  Rules("");
  install::RunInstallationCheck(&log_, engine::kBoardDriverFound);
  EXPECT_EQ(TakeLog(), "");
}

// The delivered configuration file on a machine provisioned from the installed template, as
// the first start provisions it.
class DeliveredRulesTest : public InstallationCheckTest {
 protected:
  // Provisions the root from the installed machine template and checks that the two files the
  // rules need were copied. It then reads the delivered VIDPROBE.INI from the source tree instead
  // of the fixture's temporary file.
  void SetUp() override {
    platform::ProvisionResult result =
        platform::ProvisionMachineRoot(root_.path(), VIDPROBE_PROGRAM_DIR "/machine");
    ASSERT_TRUE(result.ok) << result.message;
    ASSERT_TRUE(fs::exists(Sys("DDRAW.DLL")));
    ASSERT_TRUE(fs::exists(Sys("TM_VXD.VXD")));
    common::SetConfigFilePath(VIDPROBE_SOURCE_DIR "/data/VIDPROBE.INI");
  }
  // A fresh machine for each case.
  void Reprovision() {
    // Empties the Windows tree and the provisioning manifest, recreates the system directory and
    // provisions again, so each case starts from the template.
    fs::remove_all(root_.windows());
    fs::remove(root_.path() + "/" + platform::kProvisionManifest);
    fs::create_directories(root_.system());
    platform::ProvisionResult result =
        platform::ProvisionMachineRoot(root_.path(), VIDPROBE_PROGRAM_DIR "/machine");
    ASSERT_TRUE(result.ok) << result.message;
  }
  std::string SystemIni() const { return root_.windows() + "/SYSTEM.INI"; }
  // Writes a [display] section with the profile line and an [mci] section with the decoder line;
  // an empty profile leaves the display section empty.
  void SetSystemIni(const std::string& profile, const std::string& mci) {
    WriteFile(SystemIni(), "[display]\r\n" + profile + "\r\n\r\n[mci]\r\n" + mci + "\r\n");
  }
};

// On the machine as provisioned, neither state reports anything, and the decoder sections called
// directly pass as well.
TEST_F(DeliveredRulesTest, ACleanMachinePassesEveryCheck) {
  for (int state : {engine::kDirectDrawFound, engine::kBoardDriverFound}) {
    install::RunInstallationCheck(&log_, state);
    EXPECT_EQ(TakeLog(), "") << state;
  }
  // The decoder's driver comes with the machine.
  EXPECT_EQ(install::CheckIniEntries(&log_, common::ini::kCorvaneEntries), 1);
  EXPECT_EQ(install::CheckInstalledFiles(&log_, common::ini::kCorvaneFiles), 1);
  EXPECT_EQ(TakeLog(), "");
  // Taken away, the check misses it.
  fs::remove(Sys("VOVOZOZU.DRV"));
  EXPECT_EQ(install::CheckInstalledFiles(&log_, common::ini::kCorvaneFiles), 0);
  EXPECT_EQ(TakeLog(), "VOVOZOZU.DRV: File does not exist.\r\n");
}

// Each case starts from a fresh machine and breaks one thing. Under the delivered rules, a
// DDRAW.DLL of 31 July 1996 is older than the required 08.01.1996. A profile in another directory
// meets a rule that forbids "/", and GENERIC.INI only fails in the board state, which requires
// TAVO. Deleting SYSTEM.INI gives one INI-file report per entries section, common and board. The
// copy report is the only one without an extra empty line.
TEST_F(DeliveredRulesTest, BreakingTheMachineShowsInTheReport) {
  const std::string ini = "  INI-file:" + root_.windows() + "/SYSTEM.INI\r\n";
  const std::string mci = "mpegvideo=VOVOZOZU.DRV";
  struct Case {
    const char* what;
    std::function<void()> breakIt;
    int state;
    std::string log;
  };
  const Case cases[] = {
      {"DDRAW.DLL deleted", [&] { fs::remove(Sys("DDRAW.DLL")); }, engine::kDirectDrawNotFound,
       "DDRAW.DLL: File does not exist.\r\n\r\n"},
      {"an old DDRAW.DLL",
       [&] {
         fs::copy_file(VIDPROBE_FIXTURE_VERSIONED_MODULE, Sys("DDRAW.DLL"),
                       fs::copy_options::overwrite_existing);
       },
       engine::kDirectDrawFound, "DDRAW.DLL: File version too old. Version required: 4.3\r\n\r\n"},
      {"a DDRAW.DLL of 1996", [&] { SetLastWrite(Sys("DDRAW.DLL"), DayAt(1996, 7, 31)); },
       engine::kBoardDriverFound, "DDRAW.DLL: File too old. Date required: 08.01.1996\r\n\r\n"},
      {"a second DDRAW.DLL", [&] { fs::copy_file(Sys("DDRAW.DLL"), Win("DDRAW.DLL")); },
       engine::kDirectDrawFound,
       "Multiple version of file found:\r\n   " + Win("DDRAW.DLL") + "\r\n   " + Sys("DDRAW.DLL") +
           "\r\n"},
      {"a profile that is not there", [&] { SetSystemIni("profile=NOSUCH.INI", mci); },
       engine::kDirectDrawFound, "NOSUCH.INI: File does not exist.\r\n\r\n"},
      {"a profile with a directory", [&] { SetSystemIni("profile=" + Sys("TAVO.INI"), mci); },
       engine::kDirectDrawFound,
       "Forbidden value in INI-entry:\r\n" + ini +
           "  Section:[display]\r\n  Entry: profile=/\r\n\r\n\r\n"},
      {"another adapter with the board state", [&] { SetSystemIni("profile=GENERIC.INI", mci); },
       engine::kBoardDriverFound,
       "Wrong value in INI-entry:\r\n" + ini +
           "  Section:[display]\r\n  Entry: profile=TAVO\r\n\r\n\r\n"},
      {"another adapter", [&] { SetSystemIni("profile=GENERIC.INI", mci); },
       engine::kDirectDrawFound, ""},
      {"no profile entry: the default adapter", [&] { SetSystemIni("", mci); },
       engine::kDirectDrawFound, ""},
      {"TM_VXD.VXD deleted", [&] { fs::remove(Sys("TM_VXD.VXD")); }, engine::kBoardDriverFound,
       "TM_VXD.VXD: File does not exist.\r\n\r\n"},
      {"TM_VXD.VXD deleted, no board driver", [&] { fs::remove(Sys("TM_VXD.VXD")); },
       engine::kDirectDrawFound, ""},
      {"SYSTEM.INI deleted", [&] { fs::remove(SystemIni()); }, engine::kBoardDriverFound,
       "INI-file not found: \r\n  " + root_.windows() +
           "/SYSTEM.INI\r\n\r\n\r\n"
           "INI-file not found: \r\n  " +
           root_.windows() + "/SYSTEM.INI\r\n\r\n\r\n"},
  };
  for (const Case& c : cases) {
    Reprovision();
    c.breakIt();
    install::RunInstallationCheck(&log_, c.state);
    EXPECT_EQ(TakeLog(), c.log) << c.what;
  }
}

// With MCIQTZ.DRV as the decoder, the entries rule wants VOVOZOZU.DRV, and the indirect file rule
// looks up the file named in the entry, which is not on the machine.
TEST_F(DeliveredRulesTest, TheDecoderRulesFollowSystemIni) {
  SetSystemIni("profile=TAVO.INI", "mpegvideo=MCIQTZ.DRV");
  EXPECT_EQ(install::CheckIniEntries(&log_, common::ini::kCorvaneEntries), 0);
  EXPECT_EQ(install::CheckInstalledFiles(&log_, common::ini::kCorvaneFiles), 0);
  EXPECT_EQ(TakeLog(), "Wrong value in INI-entry:\r\n  INI-file:" + root_.windows() +
                           "/SYSTEM.INI\r\n  Section:[mci]\r\n  Entry: mpegvideo=VOVOZOZU.DRV\r\n"
                           "\r\nMCIQTZ.DRV: File does not exist.\r\n");
}

}  // namespace
