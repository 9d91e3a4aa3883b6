// The Benchmark dialog under a scripted user (the headless backend), on the emulated adapter with
// modelled timing and two frames a measurement: what it reports when it opens and which controls
// a user can reach, the runs over all, the selected and the active type, the details, the Options
// dialog opened from it, Escape during a run, its window position, tooltips, saving and printing.
// The frame times of the reports are masked: these tests are about what the dialog runs and how
// its report is put together, not about the numbers.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/benchmark_dialog.h"
#include "bench_machine.h"
#include "engine/surface_catalogue.h"
#include "engine/test_engine.h"
#include "install/capability_report.h"
#include "platform/encoding.h"
#include "platform/ui/headless.h"
#include "platform/ui/script.h"
#include "support/log_box.h"
#include "support/scripted_run.h"

namespace {

namespace fs = std::filesystem;
using platform::resources::Language;

using namespace benchtest;

constexpr char kHeader[] =
    "----------- TAVO DirectDraw  and MPEG Testing Utility -----------\n"
    "Screen resolution: 800 x 600, color depth: 16 bits.\n"
    "==============================================================\n\n";
constexpr char kTavoFound[] = "TAVO DirectDraw found.\n\n";
constexpr char kNoneSelected[] =
    "None of the selected surfaces is supported by the DirectDraw.\n\n";

const std::string kOpened = kHeader + std::string(kTavoFound);

std::string Dump(int id, const std::string& body) {
  return "--- dump " + std::to_string(id) + "\n" + body + "---\n";
}

class BenchmarkDialogTest : public ::testing::Test {
 protected:
  // Starts the engine, runs the dialog under the script and stops the engine; what the run
  // printed, frame times masked. A script error fails the test. whileRunning is called after the
  // dialog closed, with the engine still running.
  std::string Run(const std::string& script, const std::function<void()>& whileRunning = {}) {
    const std::string output = testsupport::RunScripted(backend_, out_, err_, script, [&] {
      EXPECT_EQ(engine::InitTestEngine(0), 0);
      bench::BenchmarkDialog dialog;
      dialog.DoModal();
      if (whileRunning) whileRunning();
      engine::ExitTestEngine();
    });
    EXPECT_TRUE(ui::OpenDialogs().empty());
    return Masked(output);
  }

  BenchMachine bench_;
  testsupport::AdapterMachine& machine_ = bench_.adapter();
  const std::string& config_ = bench_.config();
  const testsupport::TempDir& pictures_ = bench_.pictures();
  std::ostringstream out_, err_;
  ui::HeadlessBackend backend_{out_, err_};
};

// What the dialog finds when it opens decides what a user can reach, then and after a run.
TEST_F(BenchmarkDialogTest, OpeningReportsDirectDrawAndTheControlsFollowWhatWasFound) {
  const std::string kStates =
      std::string("state 1035\nstate 1036\nstate 1011\nstate 1021\nstate 1007\nstate 1008\n") +
      "state 1009\n"
      "state 1010\n";
  // on: the combo box and the radio buttons; start: Start and Details; checked: the radio button
  // that is checked.
  auto States = [](const std::string& on, const std::string& start, const std::string& selected,
                   int checked = bench::kRadioAllTypes) {
    std::string text = "state 1035 enabled icon PRINT\nstate 1036 enabled icon SAVE\nstate 1011 " +
                       start + " icon TESTSURFACE\nstate 1021 " + start +
                       " icon GLASS\nstate 1007 " + on + selected + "\n";
    for (int radio : {bench::kRadioAllTypes, bench::kRadioSelectedTypes, bench::kRadioActiveType})
      text +=
          "state " + std::to_string(radio) + " " + on + (radio == checked ? " checked" : "") + "\n";
    return text;
  };
  struct Case {
    const char* name;
    const char* profile;
    std::string config;
    bool ddraw;  // DDRAW.DLL in the system directory
    std::string opened;
    std::string combo;
    std::string states;
  };
  const Case cases[] = {
      {"board maker's driver", "MODELLED.INI", Config(), true, kOpened,
       std::string(kOverlay) + "\n" + kOffscreen + "\n" + kPrimary + "\n",
       States("enabled", "enabled", std::string(" selected ") + kOverlay)},
      // A 32-bit display: no primary of 16 bits.
      {"other driver", "GENERICM.INI", Config(), true,
       kHeader + std::string("DirectDraw found.\n\n"),
       std::string(kOverlay) + "\n" + kOffscreen + "\n",
       States("enabled", "enabled", std::string(" selected ") + kOverlay)},
      {"no type the driver creates", "MODELLED.INI",
       "[TESTFILENAMES]\r\nOFF_PAL8=PAL8.DAT\r\nOFF_PAL4=PAL4.DAT\r\n" + std::string(kModes), true,
       kOpened + "No surface available.\n\n", "", States("disabled", "disabled", "")},
      {"only a type name too long to be a type", "MODELLED.INI",
       "[TESTFILENAMES]\r\nOVL_YUY2" + std::string(300, 'x') + "=YUY2.DAT\r\n" + kModes, true,
       kOpened + "No surface available.\n\n", "", States("disabled", "disabled", "")},
      {"no DirectDraw", "MODELLED.INI", Config(), false,
       kHeader + std::string("DirectDraw not found.\n\n"), "", States("disabled", "disabled", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine_.Select(c.profile);
    testsupport::WriteFile(config_, c.config);
    const std::string ddraw = machine_.system() + "/DDRAW.DLL";
    if (c.ddraw && !fs::exists(ddraw)) fs::copy_file(VIDPROBE_DDRAW_MODULE, ddraw);
    if (!c.ddraw) fs::remove(ddraw);
    EXPECT_EQ(Run("dump 1012\ndump 1007\n" + kStates),
              "open 139\n" + Dump(1012, c.opened) + Dump(1007, c.combo) + c.states + "close 139\n");
  }
  // After a run the controls are as they were.
  machine_.Select("MODELLED.INI");
  testsupport::WriteFile(config_, Config());
  fs::copy_file(VIDPROBE_DDRAW_MODULE, machine_.system() + "/DDRAW.DLL");
  const std::string output = Run("click 1011\n" + kStates + "click 1010\nclick 1011\n" + kStates);
  const std::string selected = std::string(" selected ") + kOverlay;
  EXPECT_EQ(output, "open 139\n" + States("enabled", "enabled", selected) +
                        States("enabled", "enabled", selected, bench::kRadioActiveType) +
                        "close 139\n");
}

// All types and the selected types each start a fresh report, run over the combo box's entries in
// order: a second run replaces the first.
TEST_F(BenchmarkDialogTest, AllAndSelectedTypesStartAFreshReportEachRun) {
  struct Case {
    const char* radio;
    std::string report;
  };
  const Case cases[] = {
      {"", kHeader + Block(kOverlay, {"352 x 288"}) + Block(kOffscreen, {"352 x 288"}) +
               Block(kPrimary, {"352 x 288"})},  // All types is checked when the dialog opens
      {"click 1008\n", kHeader + Block(kOverlay, {"352 x 288"}) + Block(kOffscreen, {"352 x 288"}) +
                           Block(kPrimary, {"352 x 288"})},
      {"click 1009\n", kHeader + Block(kOverlay, {"352 x 288"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radio);
    EXPECT_EQ(Run(std::string("select 1007 #2\n") + c.radio +
                  "click 1011\ndump 1012\nclick 1011\ndump 1012\n"),
              "open 139\n" + Dump(1012, c.report) + Dump(1012, c.report) + "close 139\n");
  }
}

// The active type is run alone, and its block added to what the report holds, run after run.
TEST_F(BenchmarkDialogTest, TheActiveTypeIsAddedToTheReport) {
  EXPECT_EQ(Run("click 1010\nselect 1007 #2\nclick 1011\ndump 1012\n"
                "select 1007 #0\nclick 1011\nclick 1011\ndump 1012\n"),
            "open 139\n" + Dump(1012, kOpened + Block(kPrimary, {"352 x 288"})) +
                Dump(1012, kOpened + Block(kPrimary, {"352 x 288"}) +
                               Block(kOverlay, {"352 x 288"}) + Block(kOverlay, {"352 x 288"})) +
                "close 139\n");
  // The radio buttons switch back and forth at once.
  EXPECT_EQ(Run("click 1010\nclick 1008\nclick 1009\nclick 1010\nclick 1011\ndump 1012\n"),
            "open 139\n" + Dump(1012, kOpened + Block(kOverlay, {"352 x 288"})) + "close 139\n");
}

// Selected types of which nothing ran well, with nothing else gone wrong, are told in one line.
TEST_F(BenchmarkDialogTest, SelectedTypesWithoutASuccessAreTold) {
  struct Case {
    const char* name;
    std::string selection;
    bool picture;        // YUY2.DAT in the picture folder
    std::string answer;  // the folder question's answer
    std::string output;  // between the dialog's opening and the dump
    std::string report;
  };
  const std::string missing = pictures_.Join("YUY2.DAT");
  const Case cases[] = {
      {"nothing selected", "[TESTFILES]\r\n[NOTESTFILES]\r\nOVL_YUY2=YUY2.DAT\r\n", true, "", "",
       kHeader + std::string(kNoneSelected)},
      {"only a type the driver does not create", "[TESTFILES]\r\nOFF_PAL8=PAL8.DAT\r\n", true, "",
       "", kHeader + std::string(kNoneSelected)},
      {"the selected type's picture is missing", kYuy2Selected, false,
       "answer folder " + pictures_.path() + "\n",
       "folder: Select path of test pictures | suggested " + pictures_.path() + "\n",
       kHeader + std::string(kOverlay) + "\n" + kDashes + "File not found: " + missing + "\n" +
           kRule + "\n" + kNoneSelected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteFile(config_, Config(c.selection));
    if (c.picture) {
      testsupport::WriteFile(missing, std::string(352 * 288 * 2, 'y'));
    } else {
      fs::remove(missing);
    }
    EXPECT_EQ(Run("click 1009\nclick 1011\n" + c.answer + "dump 1012\n"),
              "open 139\n" + c.output + Dump(1012, c.report) + "close 139\n");
  }
}

// Details adds the capability report of the active type, as the capability report writes it.
TEST_F(BenchmarkDialogTest, DetailsAddsTheActiveTypesCapabilities) {
  for (int index : {0, 1, 2}) {
    SCOPED_TRACE(index);
    std::string expected;
    const std::string output =
        Run("select 1007 #" + std::to_string(index) + "\nclick 1021\ndump 1012\n", [&] {
          ddraw::IDirectDraw* directDraw = nullptr;
          ASSERT_NE(engine::OpenDirectDraw(&directDraw), engine::kDirectDrawNotFound);
          engine::SurfaceList list;
          ASSERT_EQ(
              engine::BuildSurfaceList(directDraw, list, common::ini::kTestFileNames, nullptr), 0);
          ASSERT_EQ(list.Count(), 3);
          testsupport::LogBox log;
          const ddraw::DDSURFACEDESC& entry = list.At(index);
          install::ShowSurfaceDetails(
              &log.box(), directDraw, entry,
              engine::SurfaceTypeDescription(entry, engine::kSurfaceDisplayBuffer));
          directDraw->Release();
          expected = PlainLines(log.text());
        });
    ASSERT_NE(expected.find("Surface Capabilities"), std::string::npos) << expected;
    EXPECT_EQ(output, "open 139\n" + Dump(1012, kOpened + expected) + "close 139\n");
  }
}

// The Options dialog opened from here changes the modes and the selection the next run uses; the
// combo box keeps its list.
TEST_F(BenchmarkDialogTest, OptionsChangedFromHereAreUsedByTheNextRun) {
  const std::string combo =
      Dump(1007, std::string(kOverlay) + "\n" + kOffscreen + "\n" + kPrimary + "\n");
  EXPECT_EQ(
      Run("click 1005\n"
          "select 1045 352 x 288\nclick 6\nselect 1043 640 x 480\nclick 5\n"
          "select 1048 Offscreen 565\nclick 10\nclick 1\n"
          "dump 1007\nclick 1009\nclick 1011\ndump 1012\n"),
      "open 139\nopen 143\nclose 143\n" + combo +
          Dump(1012, kHeader + Block(kOverlay, {"640 x 480"}) + Block(kOffscreen, {"640 x 480"})) +
          "close 139\n");
  // Cancelled, the Options dialog changes nothing: the next run measures the modes as the first
  // round left them.
  EXPECT_EQ(Run("click 1005\nselect 1045 640 x 480\nclick 6\nclick 2\n"
                "click 1010\nclick 1011\ndump 1012\n"),
            "open 139\nopen 143\nclose 143\n" +
                Dump(1012, kOpened + Block(kOverlay, {"640 x 480"})) + "close 139\n");
}

// Escape held down during a run ends it at the next frame: the type's block ends with the line
// where it stopped and its closing rule, and the dialog stays open for the next run.
TEST_F(BenchmarkDialogTest, EscapeEndsTheRunAndTheDialogStaysOpen) {
  const std::string broken =
      std::string(kOverlay) + "\n" + kDashes +
      "Video memory is not fragmented.\n\nTestmode 352 x 288 : User break.\n" + kRule + "\n";
  struct Case {
    const char* radio;
    std::string report;
  };
  const Case cases[] = {
      {"click 1008\n", kHeader + broken},
      {"click 1009\n", kHeader + broken},
      {"click 1010\n", kOpened + broken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.radio);
    EXPECT_EQ(Run(std::string(c.radio) +
                  "key Escape down\nclick 1011\nkey Escape up\nstate 1011\ndump 1012\n"
                  "click 1010\nclick 1011\ndump 1012\n"),
              "open 139\nstate 1011 enabled icon TESTSURFACE\n" + Dump(1012, c.report) +
                  Dump(1012, c.report + Block(kOverlay, {"352 x 288"})) + "close 139\n");
  }
}

// The window opens where it was last, pulled onto the screen (800 x 600), and its place is kept
// when it closes, however it is closed.
TEST_F(BenchmarkDialogTest, TheWindowPositionIsRestoredOnTheScreenAndSaved) {
  common::WindowRect centred;
  Run("");
  ASSERT_TRUE(common::ReadWindowPosition(bench::kBenchmarkSection, &centred));
  const int width = centred.right - centred.left;
  const int height = centred.bottom - centred.top;
  ASSERT_GT(width, 0);
  ASSERT_GT(height, 0);
  EXPECT_EQ(centred.left, (800 - width) / 2);
  EXPECT_EQ(centred.top, (600 - height) / 2);

  struct Case {
    common::WindowRect stored;
    const char* closer;
    int left, top;
  };
  const Case cases[] = {
      {{30, 40, 31, 41}, "click 2\n", 30, 40},
      {{30, 40, 31, 41}, "key Escape press\n", 30, 40},
      {{-20, -5, 0, 0}, "click 2\n", 0, 0},
      {{700, 550, 0, 0}, "click 2\n", 800 - width, 600 - height},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stored.left) + "," + std::to_string(c.stored.top) + " " +
                 c.closer);
    ASSERT_TRUE(common::SaveWindowPosition(bench::kBenchmarkSection, c.stored));
    Run(c.closer);
    common::WindowRect saved;
    ASSERT_TRUE(common::ReadWindowPosition(bench::kBenchmarkSection, &saved));
    EXPECT_EQ(saved.left, c.left);
    EXPECT_EQ(saved.top, c.top);
    EXPECT_EQ(saved.right, c.left + width);
    EXPECT_EQ(saved.bottom, c.top + height);
  }
}

TEST_F(BenchmarkDialogTest, TooltipsInBothLanguages) {
  struct Case {
    Language language;
    std::string tips;
  };
  const Case cases[] = {
      {Language::English,
       "tip 1007: List of all available DirectDraw surfaces\n"
       "tip 1008: Benchmark test of all DirectDraw surfaces\n"
       "tip 1009: Benchmark test of DirectDraw surfaces selected in the option box\n"
       "tip 1010: Benchmark test of the active surface in the list box\n"
       "tip 1011: Start benchmark\n"
       "tip 1021: Detailed information of the active surface in the list box\n"
       "tip 9: Open help\n"
       "tip 1005: Options for tests and benchmark\n"
       "tip 1036: Save the text of the result window\n"
       "tip 1035: Print the text of the result window\n"
       "tip 2: Back to main dialog\n"},
      {Language::German,
       "tip 1007: Liste aller verfügbaren DirectDraw-Oberflächen\n"
       "tip 1008: Benchmarktest aller DirectDraw-Oberflächen\n"
       "tip 1009: Benchmarktest der in den Einstellungen ausgewählten DirectDraw-Oberflächen\n"
       "tip 1010: Benchmarktest der aktiven Oberfläche in der Liste\n"
       "tip 1011: Benchmark starten\n"
       "tip 1021: Detailinformationen zur aktiven Oberfläche in der Liste\n"
       "tip 9: Hilfe öffnen\n"
       "tip 1005: Einstellungen für Tests und Benchmark\n"
       "tip 1036: Text des Ergebnisfensters speichern\n"
       "tip 1035: Text des Ergebnisfensters drucken\n"
       "tip 2: Zurück zum Hauptdialog\n"},
  };
  for (const Case& c : cases) {
    platform::resources::OverrideLanguage(c.language);
    EXPECT_EQ(Run("tips\n"), "open 139\n" + c.tips + "close 139\n");
  }
}

TEST_F(BenchmarkDialogTest, HelpOpensTheBenchmarksTopic) {
  EXPECT_EQ(Run("click 9\n"), "open 139\nhelp: VIDPRENG.HLP HELP_CONTEXT 4096\nclose 139\n");
}

// Save writes the report as it stands (without its closing line break); Print prints its lines.
TEST_F(BenchmarkDialogTest, SaveAndPrintTakeTheReport) {
  const std::string saved = pictures_.Join("report.txt");
  const std::string dumped = pictures_.Join("dumped.txt");
  const std::string output = Run("click 1010\nclick 1011\nclick 1036\nanswer file " + saved +
                                 "\ndump 1012 " + dumped + "\nclick 1035\nanswer print recorder\n");
  const std::string report = testsupport::ReadFile(dumped);
  ASSERT_GT(report.size(), kOpened.size());
  ASSERT_EQ(report.substr(report.size() - 2), "\r\n");
  EXPECT_EQ(platform::Utf8ToAnsi(testsupport::ReadFile(saved)),
            report.substr(0, report.size() - 2));

  // The chooser suggests the dialog's caption and the date (in a folder of the user's).
  EXPECT_TRUE(std::regex_match(
      output.substr(0, output.find("printer: page")),
      std::regex(
          "open 139\n"
          R"(file: Save results \| suggested /(.*/)?Vidprobe - Benchmark \d{4}-\d{2}-\d{2}\.txt)"
          R"( \| filters Text files \(\*\.txt\), All files \(\*\.\*\))"
          "\nprint\nprinter: document Vidprobe\nopen ABORTDLG\n")))
      << output;
  const auto& documents = backend_.printRecorder().documents();
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0].end, ui::PrintedDocument::End::Printed);
  std::vector<std::string> printed;
  for (const auto& page : documents[0].pages)
    for (const ui::PrintedText& row : page) printed.push_back(row.text);
  std::vector<std::string> lines;
  for (size_t start = 0;;) {
    const size_t end = report.find("\r\n", start);
    lines.push_back(report.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  EXPECT_EQ(printed, lines);
}

}  // namespace
