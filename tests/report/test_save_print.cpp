// Saving and printing a result log from a small dialog with the log box and the Save and Print
// buttons, driven by scripts through the headless backend and its recording printer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/config_file.h"
#include "common/settings.h"
#include "platform/encoding.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "platform/ui/headless.h"
#include "report/result_log.h"
#include "report/save_print.h"
#include "support/log_dialog.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using ui::PrintedDocument;
using ui::PrintedText;

using testsupport::LogDialog;
// What the dialog's buttons returned, and the log it opens with.
std::vector<report::ResultCode>& g_results = LogDialog::results;
// Both names refer to the dialog's static members, so assigning g_log or clearing g_results acts
// on the dialog itself.
std::string& g_log = LogDialog::text;

// code stays -1 until RunScript stores what the backend's run returned.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// Today's date in a chooser's line, as the tests compare it.
std::string WithoutDates(const std::string& text) {
  // Static, so the pattern is compiled only once. Masking yyyy-mm-dd.txt keeps the expected
  // chooser lines the same on whatever day the test runs.
  static const std::regex kDate(R"(\d{4}-\d{2}-\d{2}\.txt)");
  return std::regex_replace(text, kDate, "DATE.txt");
}

class SavePrint : public ::testing::Test {
 protected:
  SavePrint() {
    platform::resources::OverrideLanguage(platform::resources::Language::English);
    common::InitSettingsKey("TAVO", "Vidprobe", "2");
    // The save-folder setting that the tests read back goes through this database and the settings
    // key named above.
    EXPECT_EQ(platform::registry::CreateDatabase(), platform::registry::kErrorSuccess);
    // The chooser suggests this folder while no other folder is remembered; one test removes it to
    // reach the home folder itself.
    std::filesystem::create_directories(home_.Join("Documents"));
    g_results.clear();
    backend_.printRecorder().metrics.vertRes = 400;  // H = 48 + 2, P = 200 / 50 - 1 = 3
  }
  ~SavePrint() override { platform::resources::OverrideLanguage(std::nullopt); }

  // The save chooser's line when it opens in folder (the log dialog's caption is "Results").
  static std::string Chooser(const std::string& folder) {
    // The suggested name is the caption, a blank and the date, masked the same way as in the runs'
    // output.
    return "file: Save results | suggested " + folder +
           "/Results DATE.txt | filters Text files (*.txt), All files (*.*)\n";
  }

  // Each run opens the log dialog modally and plays the script against it. The streams are emptied
  // after reading, so each Outcome holds only its own run. Every dialog must be closed again when
  // the run ends.
  Outcome RunScript(const std::string& log, const std::string& script) {
    g_log = log;
    std::vector<ui::script::Action> actions;
    ui::script::ParseError error;
    EXPECT_TRUE(ui::script::ParseScript(script, &actions, &error)) << error.message;
    backend_.SetScript(std::move(actions));
    Outcome run;
    // A nonzero code, with a message in err, marks a script the dialogs did not follow, such as a
    // chooser left unanswered.
    run.code = backend_.Run([] { LogDialog().DoModal(); });
    run.out = WithoutDates(out_.str());
    run.err = err_.str();
    out_.str("");
    err_.str("");
    EXPECT_TRUE(ui::OpenDialogs().empty());
    return run;
  }

  // The recorder keeps its documents across runs until Clear is called, which the printing loops
  // do before each case.
  const std::vector<PrintedDocument>& documents() { return backend_.printRecorder().documents(); }

  testsupport::TempMachineRoot root_;
  testsupport::TempDir home_;
  testsupport::ScopedEnv homeVar_{"HOME", home_.path().c_str()};
  testsupport::ScopedEnv configVar_{"XDG_CONFIG_HOME", nullptr};
  std::ostringstream out_, err_;
  // homeVar_ reads home_'s path and backend_ writes to out_ and err_, so these members must stay
  // declared after the ones they use.
  ui::HeadlessBackend backend_{out_, err_};
  testsupport::TempDir dir_;
};

// ---------------------------------------------------------------------------------------------
// Saving

TEST_F(SavePrint, SavedBytesAreTheLogWithoutItsClosingLineBreak) {
  struct Case {
    const char* log;
    const char* saved;
  };
  // Only one closing CR LF, or a lone closing CR, is dropped: "x\r\n\r\n" keeps its first pair.
  // Each byte above 0x7F becomes a UTF-8 sequence, 0xF6 as two bytes and 0x80 as three.
  const Case cases[] = {
      {"Title\r\n====\r\n\r\nline\r\n", "Title\r\n====\r\n\r\nline"},
      {"abc", "abc"},              // the last character stays
      {"abc\r", "abc"},            // a CR at the end goes with it
      {"a\rb\nc\r\n", "a\rb\nc"},  // lone CR and LF are text
      {"\r\n", ""},
      {"x\r\n\r\n", "x\r\n"},
      {"G\xF6\xDF"
       "e \x80\r\n",
       "G\xC3\xB6\xC3\x9F"
       "e \xE2\x82\xAC"},  // the single-byte text in UTF-8
  };
  for (const Case& c : cases) {
    std::string file = dir_.Join("out.txt");
    std::filesystem::remove(file);
    // Control 1036 opens the save chooser, and the script answers it with the file's path.
    Outcome run = RunScript(c.log, "click 1036\nanswer file " + file + "\n");
    EXPECT_EQ(run.code, 0) << run.err;
    // The first save opens in the documents, the others where it went.
    const std::string folder = &c == cases ? home_.Join("Documents") : dir_.path();
    EXPECT_EQ(run.out, "open LOG\n" + Chooser(folder) + "close LOG\n");
    EXPECT_EQ(g_results, std::vector<report::ResultCode>{0});
    EXPECT_EQ(testsupport::ReadFile(file), c.saved) << c.log;
    // Read back as UTF-8 it is the text that was saved.
    EXPECT_EQ(platform::Utf8ToAnsi(testsupport::ReadFile(file)), report::SavedLogText(c.log));
    g_results.clear();
  }
}

TEST_F(SavePrint, WhatTheUserTypedIsSavedAndExistingFilesAreReplaced) {
  std::string file = dir_.Join("old.txt");
  testsupport::WriteFile(file, "an older and longer file\r\n");
  // Typing into control 1012 changes the log before the save. The shorter new content replaces the
  // file entirely, with none of the old bytes left after it.
  Outcome run = RunScript("report\r\n", "text 1012 typed by hand\nclick 1036\nanswer file " + file);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(testsupport::ReadFile(file), "typed by hand");
}

TEST(SuggestedLogFileName, CaptionAndDate) {
  // A plain test without the fixture, so the language is set and cleared by hand.
  platform::resources::OverrideLanguage(platform::resources::Language::English);
  const platform::LocalDate day{2026, 12, 13};
  struct Case {
    std::string caption;
    std::string name;
  };
  const std::string sixtyFour(64, 'x');
  // Characters a file name cannot hold become blanks and runs of blanks collapse to one. Blanks
  // and dots at either end are removed, and an empty result falls back to "Vidprobe". The caption
  // is cut to 64 characters before the date: 63 'x', a blank and "yyy" cut to 64 end in a blank,
  // which is dropped.
  const Case cases[] = {
      {"Vidprobe - DirectDraw", "Vidprobe - DirectDraw 2026-12-13.txt"},
      {"Vidprobe - Einstellungen", "Vidprobe - Einstellungen 2026-12-13.txt"},
      {"Gr\xF6\xDF"
       "e \x80",
       "Gr\xF6\xDF"
       "e \x80 2026-12-13.txt"},  // single-byte text stays
      {"A/B\\C:D*E?F\"G<H>I|J", "A B C D E F G H I J 2026-12-13.txt"},
      {"Tab\there\r\nnext  line", "Tab here next line 2026-12-13.txt"},
      {"  ..hidden. ", "hidden 2026-12-13.txt"},  // no hidden file, no dots before the date
      {"a \x81\x7F b", "a b 2026-12-13.txt"},     // bytes without a character
      {"", "Vidprobe 2026-12-13.txt"},
      {"/:?", "Vidprobe 2026-12-13.txt"},
      {sixtyFour + "yyy", sixtyFour + " 2026-12-13.txt"},
      {std::string(63, 'x') + " yyy",
       std::string(63, 'x') + " 2026-12-13.txt"},  // no blank left at the cut
  };
  for (const Case& c : cases)
    EXPECT_EQ(report::SuggestedLogFileName(c.caption, day), c.name) << c.caption;
  // Month and day are padded to two digits.
  EXPECT_EQ(report::SuggestedLogFileName("Log", {2027, 1, 5}), "Log 2027-01-05.txt");
  platform::resources::OverrideLanguage(std::nullopt);
}

TEST_F(SavePrint, TheChooserOpensWhereTheLastLogWasSavedElseInTheDocuments) {
  const std::string documents = home_.Join("Documents");
  const std::string reports = dir_.Join("reports");
  std::filesystem::create_directories(reports);
  // The first save: the documents folder. A name without an extension gets ".txt".
  Outcome first = RunScript("first\r\n", "click 1036\nanswer file " + reports + "/monday\n");
  EXPECT_EQ(first.out, "open LOG\n" + Chooser(documents) + "close LOG\n") << first.err;
  // The answered name had no extension, so the file written is monday.txt.
  EXPECT_EQ(testsupport::ReadFile(reports + "/monday.txt"), "first");
  // The next: where the last one went.
  Outcome second = RunScript("second\r\n", "click 1036\nanswer file cancel\n");
  EXPECT_EQ(second.out, "open LOG\n" + Chooser(reports) + "close LOG\n");
  std::string stored;
  // The remembered folder, read with a 260-character limit and an empty default, is the folder of
  // the last file written.
  common::GetSettingString(common::settings::kVidprobe, common::settings::kSaveFolder, &stored, 260,
                           "");
  EXPECT_EQ(stored, reports);
  // That folder gone: the documents again, and without them the home folder.
  std::filesystem::remove_all(reports);
  Outcome third = RunScript("third\r\n", "click 1036\nanswer file cancel\n");
  EXPECT_EQ(third.out, "open LOG\n" + Chooser(documents) + "close LOG\n");
  // remove succeeds because the documents folder is empty; without it the chooser falls back to
  // HOME itself.
  std::filesystem::remove(documents);
  Outcome fourth = RunScript("fourth\r\n", "click 1036\nanswer file cancel\n");
  EXPECT_EQ(fourth.out, "open LOG\n" + Chooser(home_.path()) + "close LOG\n");
  // A failed save remembers nothing.
  Outcome failed = RunScript(
      "fifth\r\n", "click 1036\nanswer file " + dir_.Join("gone/x.txt") + "\nanswer box OK\n");
  EXPECT_EQ(failed.code, 0) << failed.err;
  common::GetSettingString(common::settings::kVidprobe, common::settings::kSaveFolder, &stored, 260,
                           "");
  EXPECT_EQ(stored, reports);
}

TEST_F(SavePrint, EmptyLogOrCancelledChooserWritesNothing) {
  // With an empty log neither button opens its chooser or print dialog, so the output shows only
  // the dialog opening and closing.
  Outcome empty = RunScript("", "click 1036\nclick 1035\n");
  EXPECT_EQ(empty.code, 0) << empty.err;  // an unanswered chooser would be a script error
  EXPECT_EQ(empty.out, "open LOG\nclose LOG\n");
  Outcome cancelled = RunScript("log\r\n", "click 1036\nanswer file cancel\n");
  EXPECT_EQ(cancelled.code, 0) << cancelled.err;
  EXPECT_EQ(cancelled.out, "open LOG\n" + Chooser(home_.Join("Documents")) + "close LOG\n");
  // Three results: the two clicks of the empty run and the one click of the cancelled run, each 0.
  EXPECT_EQ(g_results, (std::vector<report::ResultCode>{0, 0, 0}));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(SavePrint, AFileThatCannotBeCreatedIsReported) {
  std::string file = dir_.Join("missing/out.txt");
  Outcome run = RunScript("log\r\n", "click 1036\nanswer file " + file + "\nanswer box OK\n");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "open LOG\n" + Chooser(home_.Join("Documents")) +
                         "box: Vidprobe: Error while writing data.\nclose LOG\n");
  EXPECT_EQ(g_results, std::vector<report::ResultCode>{report::ERR_WRITE});
  // The failed save does not create the missing folder.
  EXPECT_FALSE(std::filesystem::exists(dir_.Join("missing")));
}

TEST_F(SavePrint, LogsBeyondThe16BitLengthAreCutThere) {
  std::string file = dir_.Join("long.txt");
  std::string log(70000, 'x');
  Outcome run = RunScript(log, "click 1036\nanswer file " + file + "\n");
  EXPECT_EQ(run.code, 0) << run.err;
  // 70000 characters are cut to kMaxLogChars, which the next check shows to be 65535.
  EXPECT_EQ(testsupport::ReadFile(file), std::string(report::kMaxLogChars, 'x'));
  // A log of exactly 65,536 characters is not empty.
  EXPECT_EQ(report::SavedLogText(std::string(65536, 'y')), std::string(65535, 'y'));
  // A cut between CR and LF leaves no CR at the end.
  std::string crAtCut(65534, 'z');
  crAtCut += "\r\nmore";
  // 65534 'z', CR, LF and "more" cut at 65535 end with the CR, which is then dropped like any
  // closing CR.
  EXPECT_EQ(report::SavedLogText(crAtCut), std::string(65534, 'z'));
}

// A tmpfs mounted in a private mount namespace of this test process: a real full disk, seen by
// nothing else. Skipped where the sandbox forbids namespaces or mounts.
class ScratchMount {
 public:
  explicit ScratchMount(const std::string& dir) : dir_(dir) {
    // The mount namespace is created first, and / is marked private so the tmpfs does not
    // propagate back to the shared tree. && stops at the first failing step and leaves mounted_
    // false.
    mounted_ = unshare(CLONE_NEWNS) == 0 &&
               mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~ScratchMount() {
    // MNT_DETACH unmounts lazily, so a file still open in the tmpfs does not block the unmount.
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

TEST_F(SavePrint, AWriteThatFailsOnAFullDiskIsReportedAndLeavesNoFile) {
  std::string disk = dir_.Join("disk");
  std::filesystem::create_directory(disk);
  ScratchMount mount(disk);
  if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  int fd = open((disk + "/FILLER").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  std::string chunk(4096, 'f');
  // Writes 4096-byte chunks until write returns 0 or -1, which leaves the 64k tmpfs with no room
  // for the 20002-character log.
  while (write(fd, chunk.data(), chunk.size()) > 0) {
  }
  close(fd);
  std::string file = disk + "/LOG.TXT";
  Outcome run = RunScript(std::string(20000, 'r') + "\r\n",
                          "click 1036\nanswer file " + file + "\nanswer box OK\n");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "open LOG\n" + Chooser(home_.Join("Documents")) +
                         "box: Vidprobe: Error while writing data.\nclose LOG\n");
  EXPECT_EQ(g_results, std::vector<report::ResultCode>{report::ERR_WRITE});
  // The partly written file is not left behind after the failure.
  EXPECT_FALSE(std::filesystem::exists(file));
}

// ---------------------------------------------------------------------------------------------
// Printing

TEST_F(SavePrint, PageLayoutFromTheFontAndThePage) {
  struct Case {
    int height, leading, page;
    int lineHeight, rows;
  };
  // The expected rows fit (page - 200) / lineHeight - 1 in integer division, where lineHeight is
  // height plus leading and a negative leading counts as 0. For example, 439 gives 239 / 40 = 5,
  // so 4 rows, and 250 gives 50 / 50 - 1 = 0. A line height of 0 gives 0 rows.
  const Case cases[] = {
      {48, 2, 3000, 50, 55}, {48, 2, 400, 50, 3}, {40, 0, 439, 40, 4},
      {48, 2, 250, 50, 0},   {0, 0, 3000, 0, 0},  {20, -3, 300, 20, 4},  // no negative leading
  };
  for (const Case& c : cases) {
    ui::TextMetrics metrics;
    metrics.height = c.height;
    metrics.externalLeading = c.leading;
    report::PageLayout layout = report::PrintPageLayout(metrics, c.page);
    EXPECT_EQ(layout.lineHeight, c.lineHeight) << c.height << " " << c.page;
    EXPECT_EQ(layout.rowsPerPage, c.rows) << c.height << " " << c.page;
  }
}

// Rows at y = 100 + r * 50 (r from 1), three rows a page.
std::vector<PrintedText> Rows(std::vector<std::string> texts) {
  std::vector<PrintedText> rows;
  for (size_t r = 0; r < texts.size(); ++r)
    rows.push_back({100, 100 + static_cast<int>(r + 1) * 50, texts[r]});
  return rows;
}

TEST_F(SavePrint, LinesArePrintedRowByRowAndPageByPage) {
  std::string wide(200, 'w');
  struct Case {
    const char* name;
    std::string log;
    int vertRes;
    std::vector<std::vector<PrintedText>> pages;
  };
  // A page of 400 holds three rows, at y 150, 200 and 250. A closing line break adds an empty last
  // line, and a line prints 128 characters at most. With 250, where the layout gives 0 rows, each
  // line still gets a page of its own.
  const std::vector<Case> cases = {
      {"two lines", "a\r\nb", 400, {Rows({"a", "b"})}},
      // Exactly P lines: the next page starts as the first is full, and stays empty.
      {"P lines", "a\r\nb\r\nc", 400, {Rows({"a", "b", "c"}), {}}},
      {"closing line break", "a\r\nb\r\n", 400, {Rows({"a", "b", ""}), {}}},
      {"P + 1 lines", "a\r\nb\r\nc\r\nd", 400, {Rows({"a", "b", "c"}), Rows({"d"})}},
      {"long line", wide + "\r\nend", 400, {Rows({wide.substr(0, 128), "end"})}},
      {"page too short", "a\r\nb", 250, {Rows({"a"}), Rows({"b"}), {}}},
  };
  for (const Case& c : cases) {
    backend_.printRecorder().Clear();
    // The page height is set for each case after Clear; the printing run takes its layout from it.
    backend_.printRecorder().metrics.vertRes = c.vertRes;
    // Control 1035 opens the print dialog, which is answered with the recording printer.
    Outcome run = RunScript(c.log, "click 1035\nanswer print recorder\n");
    EXPECT_EQ(run.code, 0) << c.name << run.err;
    EXPECT_EQ(g_results, std::vector<report::ResultCode>{0}) << c.name;
    ASSERT_EQ(documents().size(), 1u) << c.name;
    EXPECT_EQ(documents()[0].name, "Vidprobe");
    EXPECT_EQ(documents()[0].end, PrintedDocument::End::Printed) << c.name;
    EXPECT_EQ(documents()[0].pages, c.pages) << c.name;
    g_results.clear();
  }
}

TEST_F(SavePrint, TheOwnerIsDisabledWhileTheAbortBoxIsUp) {
  std::vector<std::string> seen;
  // Called at each page end while the abort box is up; the first open dialog is the log dialog
  // that owns it.
  backend_.printRecorder().onPageEnd = [&seen](int page) {
    ui::Dialog* active = ui::ActiveDialog();
    ui::Dialog* owner = ui::OpenDialogs().front();
    seen.push_back(active->templateName() +
                   (owner->enabled() ? " owner enabled" : " owner disabled"));
  };
  Outcome run =
      RunScript("a\r\nb\r\nc\r\nd\r\n", "click 1035\nanswer print recorder\nstate 1035\n");
  EXPECT_EQ(run.code, 0) << run.err;
  // Four lines and a closing line break make five lines: three on page 1 and two on page 2, so the
  // callback runs twice. Afterwards the Print button is enabled again.
  EXPECT_EQ(seen, (std::vector<std::string>{"ABORTDLG owner disabled", "ABORTDLG owner disabled"}));
  EXPECT_EQ(run.out,
            "open LOG\nprint\nprinter: document Vidprobe\nopen ABORTDLG\nprinter: page 1\n"
            "printer: 100 150 a\nprinter: 100 200 b\nprinter: 100 250 c\nprinter: page 2\n"
            "printer: 100 150 d\nprinter: 100 200 \nprinter: document printed, 2 pages\n"
            "close ABORTDLG\nstate 1035 enabled\nclose LOG\n");
}

TEST_F(SavePrint, PrintedLinesAreWrittenInUtf8) {
  Outcome run = RunScript(
      "Pr\xFC"
      "fung f\xFC"
      "r Gr\xF6\xDF"
      "e\r\n",
      "click 1035\nanswer print recorder\n");
  EXPECT_EQ(run.code, 0) << run.err;
  // The transcript shows the printed text converted to UTF-8.
  EXPECT_NE(run.out.find("printer: 100 150 Pr\xC3\xBC"
                         "fung f\xC3\xBC"
                         "r Gr\xC3\xB6\xC3\x9F"
                         "e\n"),
            std::string::npos)
      << run.out;
  // The printer itself gets the program's text; the device draws it.
  ASSERT_EQ(documents().size(), 1u);
  EXPECT_EQ(documents()[0].pages[0][0].text,
            "Pr\xFC"
            "fung f\xFC"
            "r Gr\xF6\xDF"
            "e");
}

TEST_F(SavePrint, CancelStopsAtTheNextPageChangeAndDropsTheDocument) {
  // Cancelling on page 1 and on page 2 shows that the pages already produced stay in the recorder
  // while the document ends as aborted.
  for (int cancelOnPage : {1, 2}) {
    backend_.printRecorder().Clear();
    // The user clicks Cancel while page N is produced: the click waits in the queue until the
    // page ends and the abort procedure lets it through.
    backend_.printRecorder().onPageEnd = [cancelOnPage](int page) {
      if (page == cancelOnPage) ui::ActiveDialog()->PostCommand(ui::IDCANCEL);
    };
    std::string log;
    for (int i = 1; i <= 10; ++i) log += "line " + std::to_string(i) + "\r\n";
    Outcome run = RunScript(log, "click 1035\nanswer print recorder\n");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(g_results, std::vector<report::ResultCode>{0});  // no error, no box
    EXPECT_EQ(run.out.find("box:"), std::string::npos) << run.out;
    ASSERT_EQ(documents().size(), 1u);
    EXPECT_EQ(documents()[0].end, PrintedDocument::End::Aborted);
    ASSERT_EQ(documents()[0].pages.size(), static_cast<size_t>(cancelOnPage));
    EXPECT_EQ(documents()[0].pages.back().back().text, "line " + std::to_string(3 * cancelOnPage));
    EXPECT_NE(run.out.find("close ABORTDLG\nclose LOG\n"), std::string::npos) << run.out;
    g_results.clear();
  }
}

// Cancelling the print dialog is no failure: the result is 0 and no document is recorded.
TEST_F(SavePrint, CancelledPrintDialogPrintsAndReportsNothing) {
  Outcome run = RunScript("log\r\n", "click 1035\nanswer print cancel\n");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "open LOG\nprint\nclose LOG\n");
  EXPECT_EQ(g_results, std::vector<report::ResultCode>{0});
  EXPECT_TRUE(documents().empty());
}

TEST_F(SavePrint, PrinterFailuresAreReportedAndTheOwnerComesBack) {
  using Faults = ui::PrintRecorder::Faults;
  struct Case {
    const char* name;
    const char* answer;
    Faults faults;
    bool abortBox;  // the failure came after the abort box was up
    PrintedDocument::End end;
  };
  // Failures before the document starts leave no recorded document, shown here by End::Open, and
  // no abort box. Failures from the first page on come after the abort box is up and end the
  // document as aborted. Every case reports ERR_PRINT in a box.
  const Case cases[] = {
      {"no printer",
       "answer print "
       "none.pdf",
       {},
       false,
       PrintedDocument::End::Open},
      {"abort procedure",
       "answer print recorder",
       {.refuseAbortProc = true},
       false,
       PrintedDocument::End::Open},
      {"start document",
       "answer print recorder",
       {.failStartDoc = true},
       false,
       PrintedDocument::End::Open},
      {"first page",
       "answer print recorder",
       {.failStartPage = 1},
       true,
       PrintedDocument::End::Aborted},
      {"second page",
       "answer print recorder",
       {.failStartPage = 2},
       true,
       PrintedDocument::End::Aborted},
      {"end document",
       "answer print recorder",
       {.failEndDoc = true},
       true,
       PrintedDocument::End::Aborted},
  };
  for (const Case& c : cases) {
    backend_.printRecorder().Clear();
    backend_.printRecorder().faults = c.faults;
    Outcome run = RunScript("a\r\nb\r\nc\r\nd\r\n", std::string("click 1035\n") + c.answer +
                                                        "\nanswer box OK\nstate 1035\n");
    EXPECT_EQ(run.code, 0) << c.name << run.err;
    EXPECT_EQ(g_results, std::vector<report::ResultCode>{report::ERR_PRINT}) << c.name;
    EXPECT_NE(run.out.find("box: Vidprobe: Error while printing.\nstate 1035 enabled\n"),
              std::string::npos)
        << c.name << run.out;
    EXPECT_EQ(run.out.find("open ABORTDLG") != std::string::npos, c.abortBox) << c.name;
    if (c.end != PrintedDocument::End::Open) {
      ASSERT_EQ(documents().size(), 1u) << c.name;
      EXPECT_EQ(documents()[0].end, c.end) << c.name;
    } else {
      EXPECT_TRUE(documents().empty()) << c.name;
    }
    g_results.clear();
  }
}

TEST_F(SavePrint, LongLogsPrintUpToThe16BitLength) {
  backend_.printRecorder().metrics.vertRes = 3000;
  // With the line break each line is 100 characters, so the 65535-character limit holds 655 whole
  // lines and 35 characters of the 656th. A page height of 3000 gives 55 rows.
  std::string line(98, 'p');  // 100 characters with the line break
  std::string log;
  while (log.size() < 70000) log += line + "\r\n";
  Outcome run = RunScript(log, "click 1035\nanswer print recorder\n");
  EXPECT_EQ(run.code, 0) << run.err;
  ASSERT_EQ(documents().size(), 1u);
  std::string printed;
  // Joining every printed row with CR LF rebuilds the text that was printed.
  for (const auto& page : documents()[0].pages)
    for (const PrintedText& text : page) printed += text.text + "\r\n";
  // 655 whole lines and 35 characters of the next one.
  EXPECT_EQ(printed, log.substr(0, 65500) + line.substr(0, 35) + "\r\n");
}

}  // namespace
