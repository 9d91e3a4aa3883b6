/*
 * Tracks the job state of a printer device context and passes each call on to a backend's Device
 * hooks; it also supplies a recording device. A document moves Idle → Document (StartDoc) → Page
 * (StartPage) → Document (EndPage), then back to Idle through EndDoc or AbortDoc. A call made out
 * of order returns SP_ERROR and never reaches the device. The abort procedure runs after each page
 * ends; if it returns false, the document is dropped on the device and the state stays Stopped
 * until EndDoc or AbortDoc. RecordingDC writes each call into its PrintRecorder's documents, and
 * the recorder's faults can make it fail.
 */
#include "platform/ui/print.h"

#include "platform/ui/ui.h"

namespace ui {

// ---------------------------------------------------------------------------------------------
// The device context's job states

int PrinterDC::SetAbortProc(AbortProc proc) {
  // A device that refuses keeps any procedure set before.
  if (!DeviceTakesAbortProc()) return SP_ERROR;
  abortProc_ = std::move(proc);
  return 1;
}

int PrinterDC::StartDoc(const DocInfo& info) {
  if (state_ != State::Idle || !DeviceStartDoc(info)) return SP_ERROR;
  state_ = State::Document;
  // Job ids count up from 1 for each device context: its first document gets 1, the second 2.
  return nextJob_++;
}

int PrinterDC::StartPage() {
  if (state_ != State::Document || !DeviceStartPage()) return SP_ERROR;
  state_ = State::Page;
  return 1;
}

bool PrinterDC::TextOut(int x, int y, std::string_view text) {
  // Text outside a started page is refused without reaching the device.
  return state_ == State::Page && DeviceTextOut(x, y, text);
}

int PrinterDC::EndPage() {
  if (state_ != State::Page) return SP_ERROR;
  bool ended = DeviceEndPage();
  // The page is over even when the device failed to end it, so StartPage may follow.
  state_ = State::Document;
  // Spooling lets the program look at its messages between pages; the job may end here.
  if (abortProc_ && !abortProc_(*this, 0)) {
    DeviceAbortDoc();
    state_ = State::Stopped;
    return SP_APPABORT;
  }
  return ended ? 1 : SP_ERROR;
}

int PrinterDC::EndDoc() {
  // The abort procedure already dropped this job, so EndDoc only returns to Idle, letting a new
  // StartDoc follow.
  if (state_ == State::Stopped) {
    state_ = State::Idle;
    return SP_ERROR;
  }
  if (state_ == State::Idle) return SP_ERROR;
  // An open page is ended first, without the abort procedure; if that fails, the document is
  // dropped instead of sent.
  bool pageEnded = state_ != State::Page || DeviceEndPage();
  state_ = State::Idle;
  if (!pageEnded) {
    DeviceAbortDoc();
    return SP_ERROR;
  }
  return DeviceEndDoc() ? 1 : SP_ERROR;
}

int PrinterDC::AbortDoc() {
  switch (state_) {
    case State::Idle:
      return SP_ERROR;
    case State::Stopped:  // already dropped by the abort procedure
      break;
    case State::Document:
    case State::Page:
      DeviceAbortDoc();
      break;
  }
  // AbortDoc from Stopped does not call the device a second time.
  state_ = State::Idle;
  return 1;
}

bool PrintDlg(Dialog* owner, uint32_t flags, std::unique_ptr<PrinterDC>* dc) {
  // Emptied first, so *dc holds nothing whenever the dialog hands no context out.
  dc->reset();
  Backend* backend = CurrentBackend();
  return backend != nullptr && backend->PrintDialog(owner, flags, dc);
}

// ---------------------------------------------------------------------------------------------
// The recording printer

class RecordingDC final : public PrinterDC {
 public:
  explicit RecordingDC(PrintRecorder& recorder) : recorder_(recorder) {}

  bool GetTextMetrics(TextMetrics* metrics) override {
    *metrics = recorder_.metrics.text;
    return true;
  }
  int GetDeviceCaps(int index) override {
    switch (index) {
      case HORZRES:
        return recorder_.metrics.horzRes;
      case VERTRES:
        return recorder_.metrics.vertRes;
      case LOGPIXELSX:
      case LOGPIXELSY:
        return recorder_.metrics.logPixels;
      default:
        return 0;
    }
  }

 protected:
  bool DeviceTakesAbortProc() override { return !recorder_.faults.refuseAbortProc; }
  bool DeviceStartDoc(const DocInfo& info) override {
    if (recorder_.faults.failStartDoc) return false;
    recorder_.documents_.push_back({info.docName, {}, PrintedDocument::End::Open});
    // An index, not a reference: documents_ may grow and move as later documents start.
    document_ = recorder_.documents_.size() - 1;
    Trace("document " + info.docName);
    return true;
  }
  bool DeviceStartPage() override {
    // Counts each DeviceStartPage call of this context across documents: with failStartPage 2, the
    // second call fails and adds no page.
    if (++startPages_ == recorder_.faults.failStartPage) return false;
    Document().pages.emplace_back();
    Trace("page " + std::to_string(Document().pages.size()));
    return true;
  }
  bool DeviceTextOut(int x, int y, std::string_view text) override {
    // pages.back() exists because PrinterDC calls this only in the Page state, after
    // DeviceStartPage added a page.
    Document().pages.back().push_back({x, y, std::string(text)});
    Trace(std::to_string(x) + " " + std::to_string(y) + " " + std::string(text));
    return true;
  }
  bool DeviceEndPage() override {
    // The size of pages is the number of the page now ending, since pages holds each page started
    // so far.
    if (recorder_.onPageEnd) recorder_.onPageEnd(static_cast<int>(Document().pages.size()));
    return true;
  }
  bool DeviceEndDoc() override {
    if (recorder_.faults.failEndDoc) {
      Document().end = PrintedDocument::End::Aborted;
      Trace("document failed");
      return false;
    }
    Document().end = PrintedDocument::End::Printed;
    Trace("document printed, " + std::to_string(Document().pages.size()) + " pages");
    return true;
  }
  void DeviceAbortDoc() override {
    Document().end = PrintedDocument::End::Aborted;
    Trace("document aborted");
  }

 private:
  PrintedDocument& Document() { return recorder_.documents_[document_]; }
  void Trace(const std::string& line) {
    if (recorder_.trace) recorder_.trace(line);
  }

  PrintRecorder& recorder_;
  size_t document_ = 0;
  int startPages_ = 0;
};

std::unique_ptr<PrinterDC> PrintRecorder::NewDC() {
  return std::make_unique<RecordingDC>(*this);
}

}  // namespace ui
