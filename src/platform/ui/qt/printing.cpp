// The print dialog of the Qt backend and the printer's device context. Pages are kept as the
// program produces them and go to the printer when the document ends, as a spooler does: a job
// that is aborted before its end leaves nothing on the printer or in the file.
#include "platform/ui/qt/printing.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/ui/qt/dialog_window.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_text.h"

namespace ui::qt {
namespace {

constexpr int kPrinterFontPoints = 10;

// The printer's own font: a fixed-pitch face, as printers have it built in, so that the
// columns of a report stay in line.
QFont PrinterFont() {
  QFont font(QStringLiteral("Monospace"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPointSize(kPrinterFontPoints);
  return font;
}

class QtPrinterDC final : public PrinterDC {
 public:
  explicit QtPrinterDC(std::unique_ptr<QPrinter> printer)
      : printer_(std::move(printer)), font_(PrinterFont()) {}

  bool GetTextMetrics(TextMetrics* metrics) override {
    QFontMetrics fm(font_, printer_.get());
    metrics->ascent = fm.ascent();
    metrics->descent = fm.descent();
    metrics->height = fm.ascent() + fm.descent();
    metrics->externalLeading = std::max(fm.leading(), 0);
    metrics->internalLeading = std::max(metrics->height - fm.capHeight() - fm.descent(), 0);
    metrics->aveCharWidth = fm.averageCharWidth();
    return metrics->height > 0;
  }

  int GetDeviceCaps(int index) override {
    switch (index) {
      case HORZRES:
        return printer_->width();
      case VERTRES:
        return printer_->height();
      case LOGPIXELSX:
        return printer_->logicalDpiX();
      case LOGPIXELSY:
        return printer_->logicalDpiY();
      default:
        return 0;
    }
  }

 protected:
  bool DeviceStartDoc(const DocInfo& info) override {
    if (!printer_->isValid()) return false;
    docName_ = FromAnsi(info.docName);
    pages_.clear();
    return true;
  }
  bool DeviceStartPage() override {
    pages_.emplace_back();
    return true;
  }
  bool DeviceTextOut(int x, int y, std::string_view text) override {
    pages_.back().push_back({x, y, std::string(text)});
    return true;
  }
  bool DeviceEndPage() override { return true; }
  void DeviceAbortDoc() override { pages_.clear(); }

  bool DeviceEndDoc() override {
    printer_->setDocName(docName_);
    QString file =
        printer_->outputFormat() == QPrinter::PdfFormat ? printer_->outputFileName() : QString();
    QPainter painter;
    if (!painter.begin(printer_.get())) return false;
    painter.setFont(font_);
    painter.setPen(Qt::black);
    // Text positions name the top of the character cell; Qt draws on the baseline.
    int ascent = painter.fontMetrics().ascent();
    bool ok = true;
    for (size_t page = 0; page < pages_.size() && ok; ++page) {
      if (page > 0) ok = printer_->newPage();
      for (const PrintedText& text : pages_[page])
        painter.drawText(QPoint(text.x, text.y + ascent), FromAnsi(text.text));
    }
    ok = painter.end() && ok;
    pages_.clear();
    // The PDF writer does not tell about a file it could not finish.
    if (ok && !file.isEmpty()) ok = QFileInfo(file).size() > 0;
    return ok;
  }

 private:
  std::unique_ptr<QPrinter> printer_;
  QFont font_;
  QString docName_;
  std::vector<std::vector<PrintedText>> pages_;
};

QWidget* OwnerWindow(Dialog* owner) {
  if (owner != nullptr) {
    if (QDialog* window = QtBackend::WindowOf(*owner)) return window;
  }
  if (Dialog* active = ActiveDialog()) return QtBackend::WindowOf(*active);
  return nullptr;
}

}  // namespace

bool QtBackend::PrintDialog(Dialog* owner, uint32_t flags, std::unique_ptr<PrinterDC>* dc) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  QPrintDialog dialog(printer.get(), OwnerWindow(owner));
  QAbstractPrintDialog::PrintDialogOptions options =
      QAbstractPrintDialog::PrintShowPageSize | QAbstractPrintDialog::PrintCollateCopies;
  if (!(flags & PD_NOPAGENUMS)) options |= QAbstractPrintDialog::PrintPageRange;
  if (!(flags & PD_NOSELECTION)) options |= QAbstractPrintDialog::PrintSelection;
  // Qt offers PDF files as printing to a file: it stays, so that a PDF can always be made.
  options |= QAbstractPrintDialog::PrintToFile;
  dialog.setOptions(options);
  dialog.setWindowModality(ModalityFor(dialog.parentWidget()));
  // The caller's wait cursor is for its own work, not for the user's choice.
  QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
  bool accepted = dialog.exec() == QDialog::Accepted;
  QGuiApplication::restoreOverrideCursor();
  EndFinishedLoops();
  if (!accepted) return false;
  if ((flags & PD_RETURNDC) && printer->isValid())
    *dc = std::make_unique<QtPrinterDC>(std::move(printer));
  return true;
}

std::unique_ptr<PrinterDC> OpenPrinter(const std::string& name) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (!name.empty()) printer->setPrinterName(QString::fromStdString(name));
  if (!printer->isValid() || printer->outputFormat() != QPrinter::NativeFormat) return nullptr;
  return std::make_unique<QtPrinterDC>(std::move(printer));
}

// ---------------------------------------------------------------------------------------------
// PDF files without a display

PdfPrinting::PdfPrinting() = default;

PdfPrinting::~PdfPrinting() = default;

std::unique_ptr<PrinterDC> PdfPrinting::Open(const std::string& path) {
  application_.Ensure();
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(QString::fromStdString(path));
  return std::make_unique<QtPrinterDC>(std::move(printer));
}

}  // namespace ui::qt
