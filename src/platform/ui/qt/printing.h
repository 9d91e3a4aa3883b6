// Printing with Qt: a printer's device context over a QPrinter (a CUPS queue or a PDF file),
// and PDF printers for runs without a display. This header is free of Qt, so start-up code can
// use it.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/print.h"
#include "platform/ui/qt/offscreen_app.h"

namespace ui::qt {

// The device context of a print queue by name (empty: the default queue) with the settings the
// print dialog starts from; none when there is no such printer. Needs the Qt application.
std::unique_ptr<PrinterDC> OpenPrinter(const std::string& name);

// Printers into PDF files for the headless backend ("answer print PDFPATH"). The Qt application
// that fonts and PDF output need is made on the offscreen platform at the first use when none
// exists, and ends with this object.
class PdfPrinting {
 public:
  PdfPrinting();
  ~PdfPrinting();
  PdfPrinting(const PdfPrinting&) = delete;
  PdfPrinting& operator=(const PdfPrinting&) = delete;

  // A device context that writes the PDF file at path (UTF-8) when its document ends.
  std::unique_ptr<PrinterDC> Open(const std::string& path);

 private:
  OffscreenApplication application_;
};

}  // namespace ui::qt
