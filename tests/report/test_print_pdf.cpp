// Printing a result log into a PDF file, as the unattended mode does for "answer print PDFPATH":
// the Qt printer on the offscreen platform, read back with pdftotext page by page.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "common/settings.h"
#include "platform/ui/headless.h"
#include "platform/ui/qt/printing.h"
#include "report/result_log.h"
#include "report/save_print.h"
#include "support/log_dialog.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testsupport::LogDialog;
// RunScript stores each test's log here before the scripted dialog opens.
std::string& g_log = LogDialog::text;
// What the last Print returned (1: nothing yet).
report::ResultCode LastResult() {
  // Because 0 means a successful print, an empty record gives 1, so a test that never printed
  // cannot pass by accident.
  return LogDialog::results.empty() ? 1 : LogDialog::results.back();
}

// The text of each page, as pdftotext reads it.
std::vector<std::string> PdfPages(const std::string& pdf) {
  // With -layout pdftotext keeps each printed row on one line; "-" sends the text to standard
  // output, where a form feed ends each page.
  testsupport::ProgramResult text =
      testsupport::RunProgram({VIDPROBE_PDFTOTEXT, "-layout", pdf, "-"});
  EXPECT_EQ(text.status, 0) << text.err;
  std::vector<std::string> pages;
  std::stringstream all(text.out);
  std::string page;
  while (std::getline(all, page, '\f')) pages.push_back(page);
  return pages;
}

// The non-blank lines of a page, without the blanks before them.
std::vector<std::string> Lines(const std::string& page) {
  std::vector<std::string> lines;
  std::stringstream in(page);
  std::string line;
  while (std::getline(in, line)) {
    // The -layout output indents rows by the page's left margin, so leading blanks are dropped and
    // blank-only lines are skipped; trailing blanks stay.
    size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos) lines.push_back(line.substr(first));
  }
  return lines;
}

class PrintPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VIDPROBE_PDFTOTEXT).empty()) GTEST_SKIP() << "pdftotext is not installed";
    common::InitSettingsKey("TAVO", "Vidprobe", "2");
    // "answer print PATH" in a script reaches this factory, which opens a PDF printer writing to
    // PATH.
    backend_.SetPdfPrinterFactory([this](const std::string& path) { return pdf_.Open(path); });
  }

  // Clears the recorded results, runs the log dialog modally under the parsed script and returns
  // the backend's transcript, emptying out_ so the next call starts fresh.
  std::string RunScript(const std::string& log, const std::string& script) {
    g_log = log;
    LogDialog::results.clear();
    std::vector<ui::script::Action> actions;
    ui::script::ParseError error;
    EXPECT_TRUE(ui::script::ParseScript(script, &actions, &error)) << error.message;
    backend_.SetScript(std::move(actions));
    EXPECT_EQ(backend_.Run([] { LogDialog().DoModal(); }), 0) << err_.str();
    std::string out = out_.str();
    out_.str("");
    return out;
  }

  // The rows a page of the PDF printer holds.
  int RowsPerPage() {
    // Uses the same layout computation as printing, so the line count below crosses exactly one
    // page break.
    std::unique_ptr<ui::PrinterDC> dc = pdf_.Open(dir_.Join("probe.pdf"));
    ui::TextMetrics metrics;
    EXPECT_TRUE(dc->GetTextMetrics(&metrics));
    return report::PrintPageLayout(metrics, dc->GetDeviceCaps(ui::VERTRES)).rowsPerPage;
  }

  std::ostringstream out_, err_;
  ui::HeadlessBackend backend_{out_, err_};
  ui::qt::PdfPrinting pdf_;
  testsupport::TempDir dir_;
};

TEST_F(PrintPdf, TheFileHoldsTheLogsLinesPageByPage) {
  int rows = RowsPerPage();
  ASSERT_GT(rows, 10);
  std::vector<std::string> lines;
  std::string log;
  for (int i = 1; i <= rows + 2; ++i) {
    lines.push_back("Line " + std::to_string(i) + ": 16.2 ms, 61.7 fps");
    log += lines.back() + "\r\n";
  }
  std::string file = dir_.Join("log.pdf");
  std::string out = RunScript(log, "click 1035\nanswer print " + file + "\n");
  EXPECT_EQ(LastResult(), 0);
  EXPECT_EQ(out, "open LOG\nprint\nopen ABORTDLG\nclose ABORTDLG\nclose LOG\n");
  std::vector<std::string> pages = PdfPages(file);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(Lines(pages[0]), std::vector<std::string>(lines.begin(), lines.begin() + rows));
  EXPECT_EQ(Lines(pages[1]), std::vector<std::string>(lines.begin() + rows, lines.end()));
}

TEST_F(PrintPdf, UmlautsArePrintedAsTheyAre) {
  std::string file = dir_.Join("german.pdf");
  // The log's bytes are in a single-byte code page; the expected line below is the same text as
  // pdftotext returns it in UTF-8.
  RunScript(
      "Pr\xFC"
      "fung f\xFC"
      "r Gr\xF6\xDF"
      "e: \x84"
      "gut\x93 \x80 5\r\n",
      "click 1035\nanswer print " + file + "\n");
  EXPECT_EQ(LastResult(), 0);
  std::vector<std::string> pages = PdfPages(file);
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(Lines(pages[0]), std::vector<std::string>{"Prüfung für Größe: „gut“ € 5"});
}

TEST_F(PrintPdf, AnAbortedDocumentWritesNoFile) {
  std::string file = dir_.Join("aborted.pdf");
  // Drives the printer directly, without a dialog: a started document with one finished page, then
  // aborted, leaves no file behind.
  std::unique_ptr<ui::PrinterDC> dc = pdf_.Open(file);
  ASSERT_GT(dc->StartDoc({"Vidprobe"}), 0);
  ASSERT_GT(dc->StartPage(), 0);
  EXPECT_TRUE(dc->TextOut(100, 150, "first page"));
  EXPECT_GT(dc->EndPage(), 0);
  EXPECT_GT(dc->AbortDoc(), 0);
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(PrintPdf, AFileThatCannotBeWrittenIsAFailedPrint) {
  // The missing directory makes the file unwritable; the script also dismisses the error box that
  // follows the closed abort dialog.
  std::string file = dir_.Join("missing/log.pdf");
  std::string out = RunScript("log\r\n", "click 1035\nanswer print " + file + "\nanswer box OK\n");
  EXPECT_EQ(LastResult(), report::ERR_PRINT);
  EXPECT_NE(out.find("close ABORTDLG\nbox: Vidprobe: Error while printing.\n"), std::string::npos)
      << out;
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
