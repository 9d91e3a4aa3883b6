// Printing: the print dialog that hands out a printer's device context, and the device context
// itself, which takes a document page by page as lines of text at device positions. Spooling
// calls the document's abort procedure at every page end; when it says stop, the job is dropped.
// Backends provide the device contexts (the Qt backend: CUPS printers and PDF files; the headless
// backend: a recording printer and PDF files). Every call reports failure by its result.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class Dialog;

// Device capabilities that GetDeviceCaps answers.
inline constexpr int HORZRES = 8;   // printable width in device pixels
inline constexpr int VERTRES = 10;  // printable height in device pixels
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;

// Results of the spooling calls.
inline constexpr int SP_ERROR = -1;
inline constexpr int SP_APPABORT = -2;  // the abort procedure stopped the job

// Print dialog options, with the values the program passes.
inline constexpr uint32_t PD_ALLPAGES = 0x00000000;
inline constexpr uint32_t PD_NOSELECTION = 0x00000004;
inline constexpr uint32_t PD_NOPAGENUMS = 0x00000008;
inline constexpr uint32_t PD_RETURNDC = 0x00000100;
inline constexpr uint32_t PD_USEDEVMODECOPIES = 0x00040000;
inline constexpr uint32_t PD_HIDEPRINTTOFILE = 0x00100000;

// The metrics of the device context's current font, in device units.
struct TextMetrics {
  int height = 0;  // ascent + descent
  int ascent = 0;
  int descent = 0;
  int internalLeading = 0;
  int externalLeading = 0;  // space the font wants between rows
  int aveCharWidth = 0;
};

struct DocInfo {
  std::string docName;  // the job's name in the print queue
};

class PrinterDC {
 public:
  // Called at every page end with the device context and an error code (0); false stops the job.
  using AbortProc = std::function<bool(PrinterDC& dc, int error)>;

  virtual ~PrinterDC() = default;
  PrinterDC() = default;
  PrinterDC(const PrinterDC&) = delete;
  PrinterDC& operator=(const PrinterDC&) = delete;

  virtual bool GetTextMetrics(TextMetrics* metrics) = 0;
  virtual int GetDeviceCaps(int index) = 0;

  // > 0, or SP_ERROR when the device takes no abort procedure.
  int SetAbortProc(AbortProc proc);
  // A job id (> 0), or SP_ERROR.
  int StartDoc(const DocInfo& info);
  // > 0, or SP_ERROR (no document, a page already started, the job stopped, a device failure).
  int StartPage();
  // Text with the top left of its first character cell at (x, y).
  bool TextOut(int x, int y, std::string_view text);
  // > 0; SP_APPABORT when the abort procedure stopped the job (it is dropped); SP_ERROR.
  int EndPage();
  // > 0 when the document went to the device; SP_ERROR otherwise.
  int EndDoc();
  // Drops the document: nothing of it reaches the device. > 0, or SP_ERROR without a document.
  int AbortDoc();

  bool inDocument() const { return state_ != State::Idle; }

 protected:
  virtual bool DeviceTakesAbortProc() { return true; }
  virtual bool DeviceStartDoc(const DocInfo& info) = 0;
  virtual bool DeviceStartPage() = 0;
  virtual bool DeviceTextOut(int x, int y, std::string_view text) = 0;
  virtual bool DeviceEndPage() = 0;
  virtual bool DeviceEndDoc() = 0;
  virtual void DeviceAbortDoc() = 0;

 private:
  enum class State { Idle, Document, Page, Stopped };
  State state_ = State::Idle;
  AbortProc abortProc_;
  int nextJob_ = 1;
};

// Runs the backend's print dialog (options PD_...). True when the user chose to print: *dc then
// holds the chosen printer's device context, or nothing when none could be made. False when the
// user cancelled, and without a backend.
bool PrintDlg(Dialog* owner, uint32_t flags, std::unique_ptr<PrinterDC>* dc);

// A printer that keeps what it is sent, for tests and for the unattended mode: documents with
// their pages and the text of each page at its device position.
struct PrintedText {
  int x = 0;
  int y = 0;
  std::string text;
  friend bool operator==(const PrintedText&, const PrintedText&) = default;
};
struct PrintedDocument {
  enum class End { Open, Printed, Aborted };
  std::string name;
  std::vector<std::vector<PrintedText>> pages;
  End end = End::Open;
};

class PrintRecorder {
 public:
  struct Metrics {
    TextMetrics text{48, 38, 10, 6, 2, 25};
    int horzRes = 2400;
    int vertRes = 3000;
    int logPixels = 300;
  };
  // Failures the device can be made to show.
  struct Faults {
    bool refuseAbortProc = false;
    bool failStartDoc = false;
    int failStartPage = 0;  // the StartPage call with this number (from 1) fails; 0: none
    bool failEndDoc = false;
  };

  Metrics metrics;
  Faults faults;
  // Called as each page ends, with its number (from 1), before the abort procedure runs.
  std::function<void(int page)> onPageEnd;
  // Called with a line for each call the device takes ("page 1", "100 150 text", ...).
  std::function<void(const std::string& line)> trace;

  // A device context that prints into documents(). The recorder must outlive it.
  std::unique_ptr<PrinterDC> NewDC();
  const std::vector<PrintedDocument>& documents() const { return documents_; }
  void Clear() { documents_.clear(); }

 private:
  friend class RecordingDC;
  std::vector<PrintedDocument> documents_;
};

}  // namespace ui
