// The headless backend: every dialog runs without a display, and a scripted user (script.h)
// clicks, types, selects, holds keys and answers the prompts. What a user would see of the run
// (dialogs opening and closing, message boxes, choosers, help calls, dumps) is written as lines
// of UTF-8 text to an output stream; script errors go to an error stream. The script language
// and the output lines are described in docs/unattended.md.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/print.h"
#include "platform/ui/script.h"
#include "platform/ui/ui.h"

namespace ui {

class HeadlessBackend final : public Backend {
 public:
  HeadlessBackend(std::ostream& out, std::ostream& err);

  // The headless backend installed now, or nullptr.
  static HeadlessBackend* Current();

  void SetScript(std::vector<script::Action> actions);
  void SetScreen(ScreenInfo screen) { screen_ = screen; }

  // Installs this backend, runs the program and puts the previous backend back. 0 when the
  // program ended with the script done; 2 after a script error (written to the error stream).
  int Run(const std::function<void()>& program);

  // After a script error: every prompt is answered with Cancel or No and every modal loop ends
  // at once with IDCANCEL, so the program unwinds.
  bool aborting() const { return aborting_; }

  // The print dialog: takes the next "answer print" of the script. True when the user chose to
  // print, with the PDF file to print into (the script's path made absolute, UTF-8) in *pdfPath;
  // false when the user cancelled, and after a script error.
  bool TakePrintAnswer(std::string* pdfPath);

  // The printers of the print dialog. "answer print recorder" chooses the recording printer,
  // whose calls are written as "printer: ..." lines; "answer print PDFPATH" the printer that the
  // PDF factory makes for that file (UTF-8, absolute). Without a factory, or when it makes none,
  // the dialog hands out no printer.
  using PdfPrinterFactory = std::function<std::unique_ptr<PrinterDC>(const std::string& path)>;
  void SetPdfPrinterFactory(PdfPrinterFactory factory) { pdfPrinter_ = std::move(factory); }
  PrintRecorder& printRecorder() { return recorder_; }

  // Backend
  ScreenInfo Screen() override { return screen_; }
  void DialogOpened(Dialog& dialog) override;
  void DialogClosed(Dialog& dialog) override;
  void RunModalLoop(Dialog& dialog) override;
  bool IsKeyDown(int virtualKey) override;
  int MessageBox(Dialog* owner, std::string_view text, std::string_view caption,
                 unsigned style) override;
  bool ChooseFile(Dialog* owner, const FileChooser& request, std::string* path) override;
  bool Help(Dialog* owner, std::string_view helpFile, uint32_t command, uint32_t data) override;
  bool PrintDialog(Dialog* owner, uint32_t flags, std::unique_ptr<PrinterDC>* dc) override;

 private:
  struct QueuedAnswer {
    int line = 0;
    bool cancel = false;
    int button = 0;
    std::string path;  // UTF-8, as the script wrote it
  };

  void Perform(const script::Action& action);
  void CloseAtEnd(Dialog& dialog);
  // A control of the active dialog that the user can reach: it exists, it and its dialog are
  // enabled (and for input also visible). Reports a script error and gives nullptr otherwise.
  Dialog* ActiveOrFail(const script::Action& action);
  void Wait();
  // The longest a script's "wait" waits for work under way on other threads.
  static constexpr std::chrono::seconds kLongestWait{120};
  Control* FindControl(const script::Action& action);
  Control* ReachableControl(const script::Action& action, bool mustBeVisible);
  void Click(const script::Action& action);
  void PressKey(const script::Action& action);
  void Select(const script::Action& action);
  void Dump(const script::Action& action);
  void State(const script::Action& action);
  void Queue(const script::Action& action);
  // The next answer for a prompt (queued, or from the answer lines that come next in the
  // script); false (and a script error naming the prompt) when there is none.
  bool TakeAnswer(script::Prompt kind, const std::string& prompt, QueuedAnswer* answer);
  void Fail(int line, const std::string& message);
  void FailHere(const std::string& message);
  void Line(const std::string& text);

  std::ostream& out_;
  std::ostream& err_;
  std::vector<script::Action> actions_;
  size_t next_ = 0;
  int currentLine_ = 0;  // the action performed last; 0 before the first
  bool aborting_ = false;
  std::deque<QueuedAnswer> answers_[script::kPromptKinds];
  std::set<int> keysDown_;
  ScreenInfo screen_{800, 600, 16};
  PrintRecorder recorder_;
  PdfPrinterFactory pdfPrinter_;
};

// One unattended run: a script, a screen, and the program to drive.
class HeadlessSession {
 public:
  HeadlessSession(std::ostream& out, std::ostream& err);
  ~HeadlessSession();

  // Reads and checks a script file ("-": standard input). On failure *error says why, for a
  // malformed line as "script line N: MESSAGE"; Run() then returns 2 without starting the
  // program.
  bool LoadScript(std::string_view path, std::string* error);
  bool LoadScriptText(std::string_view text, std::string* error);
  void SetScreen(ScreenInfo screen);

  // Runs the program (which opens its main dialog modally) under the script: 0 when the script
  // is done and the program has ended, 2 on a script error.
  int Run(const std::function<void()>& program);

 private:
  std::unique_ptr<HeadlessBackend> backend_;
  bool loaded_ = true;
};

}  // namespace ui
