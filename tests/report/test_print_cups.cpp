// Printing a result log on a real CUPS queue through the Qt print dialog: run by
// tools/cups-print-check, which starts a private cupsd with a cups-pdf queue as its default
// printer. The PDF that cups-pdf writes holds the log's lines page by page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPrintDialog>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "common/settings.h"
#include "platform/ui/qt/printing.h"
#include "platform/ui/qt/qt_backend.h"
#include "report/result_log.h"
#include "report/save_print.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

std::u32string CodePoints(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out += c;
    i += 1 + extra;
  }
  return out;
}

ui::DialogTemplate LogTemplate() {
  ui::DialogTemplate t;
  t.name = "LOG";
  t.cx = 200;
  t.cy = 160;
  t.style = ui::kDsCaption;
  ui::ControlTemplate box;
  box.id = report::kResultLogId;
  box.kind = ui::ControlKind::Edit;
  box.style = ui::kMultiline;
  box.cx = 180;
  box.cy = 100;
  t.controls.push_back(box);
  return t;
}

// Prints its log once it is open, then ends.
class PrintingDialog : public ui::Dialog {
 public:
  explicit PrintingDialog(std::string log) : ui::Dialog(LogTemplate()), log_(std::move(log)) {}
  report::ResultCode result = 1;

 protected:
  bool OnInitDialog() override {
    GetEdit(report::kResultLogId)->SetText(log_);
    PostMessage(ui::WM_USER);
    return true;
  }
  void OnMessage(const ui::Message& message) override {
    if (message.message != ui::WM_USER) return;
    result = report::PrintResultLog(GetEdit(report::kResultLogId));
    EndDialog(ui::IDOK);
  }

 private:
  std::string log_;
};

// The non-blank lines of the PDF as code points, without the blanks after them, each page closed by
// an empty line.
std::vector<std::u32string> PdfPages(const std::string& pdf) {
  testsupport::ProgramResult text =
      testsupport::RunProgram({VIDPROBE_PDFTOTEXT, "-layout", pdf, "-"});
  EXPECT_EQ(text.status, 0) << text.err;
  std::vector<std::u32string> pages;
  std::stringstream all(text.out);
  std::string page;
  while (std::getline(all, page, '\f')) {
    std::stringstream in(page);
    std::string line;
    while (std::getline(in, line)) {
      std::u32string points = CodePoints(line);
      while (!points.empty() && points.back() == U' ') points.pop_back();
      if (!points.empty()) pages.push_back(points);
    }
    pages.push_back(U"");
  }
  return pages;
}

// cups-pdf distils the job once more into fonts of its own whose characters pdftotext can only
// guess from their codes: each character of the log comes back as some other one, always the
// same, and the font's first glyph as a blank. So the pages are compared up to such a
// substitution: row for row, right-aligned (the rows start at the left margin), one fixed
// character for each character of the log and the same log character for each character seen.
::testing::AssertionResult SameUpToSubstitution(const std::vector<std::u32string>& expected,
                                                const std::vector<std::u32string>& got) {
  if (expected.size() != got.size())
    return ::testing::AssertionFailure()
           << "expected " << expected.size() << " rows and page ends, got " << got.size();
  std::map<char32_t, char32_t> forward, backward;
  for (size_t row = 0; row < expected.size(); ++row) {
    const std::u32string& want = expected[row];
    std::u32string seen = got[row];
    if (want.empty() != seen.empty())
      return ::testing::AssertionFailure() << "row " << row << " is not where a page ends";
    // A blank glyph at the left margin is no text to pdftotext.
    if (seen.size() < want.size()) seen.insert(0, want.size() - seen.size(), U' ');
    size_t offset = seen.size() - want.size();
    for (size_t i = 0; i < offset; ++i)
      if (seen[i] != U' ') return ::testing::AssertionFailure() << "row " << row << " is longer";
    for (size_t i = 0; i < want.size(); ++i) {
      char32_t c = want[i], e = seen[offset + i];
      auto [f, newF] = forward.emplace(c, e);
      if (f->second != e)
        return ::testing::AssertionFailure() << "row " << row << ", column " << i << " differs";
      if (e == U' ' && c != U' ') continue;
      auto [b, newB] = backward.emplace(e, c);
      if (b->second != c)
        return ::testing::AssertionFailure() << "row " << row << ", column " << i << " differs";
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(PrintCups, TheQueueGetsTheLogsLinesPageByPage) {
  const char* pdfDir = std::getenv("VIDPROBE_CUPS_PDF_DIR");
  if (pdfDir == nullptr || std::getenv("CUPS_SERVER") == nullptr)
    GTEST_SKIP() << "run by tools/cups-print-check, which starts cupsd";
  if (std::string(VIDPROBE_PDFTOTEXT).empty()) GTEST_SKIP() << "pdftotext is not installed";
  common::InitSettingsKey("TAVO", "Vidprobe", "2");

  ui::qt::QtBackend backend;
  ui::SetBackend(&backend);
  std::unique_ptr<ui::PrinterDC> queue = ui::qt::OpenPrinter("");
  ASSERT_NE(queue, nullptr) << "no default printer";
  ui::TextMetrics metrics;
  ASSERT_TRUE(queue->GetTextMetrics(&metrics));
  int rows = report::PrintPageLayout(metrics, queue->GetDeviceCaps(ui::VERTRES)).rowsPerPage;
  ASSERT_GT(rows, 10);

  std::vector<std::string> lines;
  std::string log;
  for (int i = 1; i <= rows + 3; ++i) {
    lines.push_back("Line " + std::to_string(i) + " OVL_YUY2 640 x 480: 16.2 ms");
    log += lines.back() + "\r\n";
  }
  // The files of earlier jobs are not ours.
  std::set<fs::path> before;
  std::error_code ec;
  if (fs::is_directory(pdfDir, ec))
    for (const auto& entry : fs::directory_iterator(pdfDir)) before.insert(entry.path());
  // The user accepts the print dialog as it comes, with the default printer chosen.
  QTimer accept;
  QObject::connect(&accept, &QTimer::timeout, [] {
    if (auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget()))
      dialog->accept();
  });
  accept.start(100);
  PrintingDialog dialog(log);
  dialog.DoModal();
  accept.stop();
  ui::SetBackend(nullptr);
  EXPECT_EQ(dialog.result, 0);

  // cups-pdf writes the file when the job has gone through the queue.
  std::string pdf;
  for (int i = 0; i < 300 && pdf.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!fs::is_directory(pdfDir, ec)) continue;
    for (const auto& entry : fs::directory_iterator(pdfDir))
      if (entry.path().extension() == ".pdf" && !before.contains(entry.path()))
        pdf = entry.path().string();
  }
  ASSERT_FALSE(pdf.empty()) << "no PDF from the queue";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // cups-pdf finishes writing
  std::vector<std::u32string> expected;
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    expected.push_back(CodePoints(lines[i]));
    if (i == rows - 1) expected.push_back(U"");
  }
  expected.push_back(U"");
  EXPECT_TRUE(SameUpToSubstitution(expected, PdfPages(pdf)));
}

}  // namespace
