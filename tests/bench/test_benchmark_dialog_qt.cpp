// The Benchmark dialog with the Qt backend, off screen, opened from the main dialog's button 1001:
// what a user sees while a run goes on. The run calls ui::KeepResponsive after each measurement;
// the backend here is the Qt backend with a look-out after that call, so the test sees the
// windows exactly between two measurements: the result window showing every line as it is
// written and repainted, the wait cursor, the event loop running (as the window system's liveness
// checks need), Escape tapped during the run, and clicks that wait for the run's end.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/main_dialog.h"
#include "bench/benchmark_dialog.h"
#include "bench_machine.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/screen_mirror.h"
#include "report/result_log.h"

namespace {

using namespace benchtest;
using ui::qt::QtBackend;

constexpr int kSafetyMs = 60000;  // dialogs still open then are ended, and the test fails

// The Qt backend, with calls around each of the program's KeepResponsive calls: before (what is
// queued then, the window system delivers during the call) and after. depth: how many
// KeepResponsive calls are running (more than one would be a run started inside a run).
class ObservedBackend final : public QtBackend {
 public:
  std::function<void()> beforeKeepResponsive;
  std::function<void(int depth)> afterKeepResponsive;
  void KeepResponsive() override {
    ++depth_;
    if (beforeKeepResponsive) beforeKeepResponsive();
    QtBackend::KeepResponsive();
    if (afterKeepResponsive) afterKeepResponsive(depth_);
    --depth_;
  }

 private:
  int depth_ = 0;
};

// Counts the paint events of a widget.
class PaintCounter final : public QObject {
 public:
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  // The paint events since the last call.
  int Take() { return std::exchange(count_, 0); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count_;
    return false;
  }

 private:
  int count_ = 0;
};

// What the test saw between two measurements.
struct Sample {
  int depth = 0;
  std::string model;   // the report as the program wrote it, plain line breaks
  std::string widget;  // the result window's text
  int paints = 0;      // paint events of the result window since the sample before
  bool waitCursor = false;
  bool queuedCallRan = false;  // a call queued at the sample before has run since
};

class BenchmarkDialogQt : public ::testing::Test {
 protected:
  void SetUp() override { ui::SetBackend(&backend_); }
  void TearDown() override {
    backend_.beforeKeepResponsive = nullptr;
    backend_.afterKeepResponsive = nullptr;
    ui::SetBackend(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Opens the main dialog, clicks its benchmark button, calls inside with the Benchmark dialog once
  // it is up, and closes both dialogs afterwards.
  void WithBenchmarkDialog(const std::function<void(ui::Dialog&)>& inside) {
    app::MainDialog main;
    bool opened = false;
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [&main] {
      ADD_FAILURE() << "the dialogs were still open after " << kSafetyMs << " ms";
      while (ui::ActiveDialog() != nullptr && ui::ActiveDialog() != &main)
        ui::ActiveDialog()->EndDialog(-2);
      main.EndDialog(-2);
    });
    safety.start(kSafetyMs);
    QTimer::singleShot(0, [&] {
      auto* button = qobject_cast<QPushButton*>(QtBackend::WidgetOf(*main.GetControl(1001)));
      ASSERT_NE(button, nullptr);
      ASSERT_TRUE(button->isEnabled());
      // The click runs the Benchmark dialog modally; this runs once it is up.
      QTimer::singleShot(0, [&] {
        ui::Dialog* dialog = ui::ActiveDialog();
        if (dialog != nullptr && dialog != &main && dialog->templateName() == "139") {
          opened = true;
          inside(*dialog);
          if (dialog->IsOpen() && !dialog->IsEnding()) dialog->EndDialog(ui::IDCANCEL);
        }
        QTimer::singleShot(0, [&main] { main.EndDialog(ui::IDCANCEL); });
      });
      QTest::mouseClick(button, Qt::LeftButton);
    });
    main.DoModal();
    EXPECT_TRUE(opened);
  }

  template <typename W>
  static W* Widget(const ui::Dialog& dialog, int id) {
    ui::Control* control = dialog.GetControl(id);
    return control == nullptr ? nullptr : qobject_cast<W*>(QtBackend::WidgetOf(*control));
  }

  static std::string Report(const ui::Dialog& dialog) {
    return PlainLines(dialog.GetEdit(report::kResultLogId)->text());
  }

  // Lets the event loop run until it is idle (about to wait for the window system), and then
  // deliver what it was given back at that point (the input held during a run).
  static void RunUntilIdle() {
    QEventLoop loop;
    // Connected after the backend's own handler, which gives the held input back.
    QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop,
        [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
    loop.exec();
  }
  // RunUntilIdle until done() holds; false when it still does not after many rounds.
  static bool RunUntil(const std::function<bool()>& done) {
    for (int round = 0; round < 100 && !done(); ++round) RunUntilIdle();
    return done();
  }

  // Records a sample after each KeepResponsive of the dialog's runs.
  void Observe(const ui::Dialog& dialog, std::vector<Sample>& samples, QObject& context) {
    auto* log = Widget<QPlainTextEdit>(dialog, report::kResultLogId);
    ASSERT_NE(log, nullptr);
    auto* paints = new PaintCounter(log->viewport());
    paints->setParent(&context);
    auto queuedRan = std::make_shared<bool>(true);
    backend_.afterKeepResponsive = [&dialog, &samples, &context, log, paints,
                                    queuedRan](int depth) {
      Sample s;
      s.depth = depth;
      s.model = Report(dialog);
      s.widget = log->toPlainText().toStdString();
      s.paints = paints->Take();
      const QCursor* cursor = QGuiApplication::overrideCursor();
      s.waitCursor = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
      s.queuedCallRan = *queuedRan;
      *queuedRan = false;
      QMetaObject::invokeMethod(
          &context, [queuedRan] { *queuedRan = true; }, Qt::QueuedConnection);
      samples.push_back(s);
    };
  }

  // Has the window system deliver input during the run's first KeepResponsive call, after the
  // first measurement.
  void InputAfterTheFirstMeasurement(QObject& context, const std::function<void()>& input) {
    backend_.beforeKeepResponsive = [&context, input, first = true]() mutable {
      if (!std::exchange(first, false)) return;
      QMetaObject::invokeMethod(&context, input, Qt::QueuedConnection);
    };
  }

  BenchMachine bench_;
  ObservedBackend backend_;
  ui::qt::ScreenMirror mirror_;  // as the program has it
};

// The number of measurement lines in a report.
size_t Measurements(const std::string& report) {
  size_t count = 0;
  for (size_t at = report.find("CPU usage"); at != std::string::npos;
       at = report.find("CPU usage", at + 1))
    ++count;
  return count;
}

TEST_F(BenchmarkDialogQt, EveryLineShowsAsItIsWrittenUnderTheWaitCursor) {
  std::vector<Sample> samples;
  std::string before, after;
  bool waitCursorAfter = true;
  WithBenchmarkDialog([&](ui::Dialog& dialog) {
    QObject context;
    QTest::mouseClick(Widget<QRadioButton>(dialog, bench::kRadioActiveType), Qt::LeftButton);
    before = Report(dialog);
    Observe(dialog, samples, context);
    QTest::mouseClick(Widget<QPushButton>(dialog, bench::kStartButton), Qt::LeftButton);
    backend_.afterKeepResponsive = nullptr;
    after = Report(dialog);
    waitCursorAfter = QGuiApplication::overrideCursor() != nullptr;
  });

  const std::string expected = before + Block(kOverlay, {"352 x 288"});
  EXPECT_EQ(Masked(after), expected);
  ASSERT_EQ(samples.size(), static_cast<size_t>(kMeasurementsPerMode));
  for (size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE("after measurement " + std::to_string(i + 1));
    const Sample& s = samples[i];
    EXPECT_EQ(s.depth, 1);
    // The measurement just written is the report's last line, and the window shows it.
    EXPECT_EQ(Measurements(s.model), Measurements(before) + i + 1);
    EXPECT_EQ(expected.substr(0, Masked(s.model).size()), Masked(s.model));
    EXPECT_EQ(s.model.substr(s.model.size() - 2), "%\n");
    EXPECT_EQ(s.widget, s.model);
    EXPECT_GT(s.paints, 0);
    EXPECT_TRUE(s.waitCursor);
    EXPECT_TRUE(s.queuedCallRan);
  }
  EXPECT_FALSE(waitCursorAfter);
}

TEST_F(BenchmarkDialogQt, EscapeTappedDuringARunEndsItAndTheDialogStaysOpen) {
  std::vector<Sample> samples;
  std::string opened, broken, again;
  bool openAfterBreak = false, visibleAfterBreak = false;
  WithBenchmarkDialog([&](ui::Dialog& dialog) {
    QObject context;
    QDialog* window = QtBackend::WindowOf(dialog);
    opened = Report(dialog);
    // After the first measurement the user taps Escape (down and up again) in the dialog.
    Observe(dialog, samples, context);
    InputAfterTheFirstMeasurement(context, [window] {
      QWidget* focus = window->focusWidget();
      QTest::keyClick(focus != nullptr ? focus : window, Qt::Key_Escape);
    });
    QTest::mouseClick(Widget<QPushButton>(dialog, bench::kStartButton), Qt::LeftButton);
    backend_.beforeKeepResponsive = nullptr;
    backend_.afterKeepResponsive = nullptr;
    broken = Report(dialog);
    // Whatever input waited for the run has been delivered.
    RunUntilIdle();
    openAfterBreak = dialog.IsOpen() && !dialog.IsEnding();
    visibleAfterBreak = window->isVisible();
    if (!openAfterBreak) return;
    // The next run goes to its end.
    QTest::mouseClick(Widget<QRadioButton>(dialog, bench::kRadioActiveType), Qt::LeftButton);
    QTest::mouseClick(Widget<QPushButton>(dialog, bench::kStartButton), Qt::LeftButton);
    again = Report(dialog);
  });

  EXPECT_TRUE(openAfterBreak);
  EXPECT_TRUE(visibleAfterBreak);
  // The next look at the keyboard, in the second measurement, ends the run.
  ASSERT_EQ(samples.size(), 2u);
  const std::string found = "TAVO DirectDraw found.\n\n";
  ASSERT_EQ(opened.substr(opened.size() - found.size()), found);
  const std::string header = opened.substr(0, opened.size() - found.size());
  const std::string expected = header + BlockHead(kOverlay) +
                               Measurement("Testmode 352 x 288 : ", "") +
                               "Testmode 352 x 288 : " + kUserBreak + kRule + "\n";
  EXPECT_EQ(Masked(broken), expected);
  EXPECT_EQ(Masked(again), expected + Block(kOverlay, {"352 x 288"}));
}

// Clicks during a run wait for its end, and are then carried out in their order: Start clicked
// again runs once more after the run, never inside it.
TEST_F(BenchmarkDialogQt, ClicksDuringARunAreCarriedOutAfterIt) {
  std::vector<Sample> samples;
  std::string before, afterRun, afterAll;
  WithBenchmarkDialog([&](ui::Dialog& dialog) {
    QObject context;
    QTest::mouseClick(Widget<QRadioButton>(dialog, bench::kRadioActiveType), Qt::LeftButton);
    before = Report(dialog);
    auto* start = Widget<QPushButton>(dialog, bench::kStartButton);
    auto* details = Widget<QPushButton>(dialog, bench::kDetailsButton);
    Observe(dialog, samples, context);
    InputAfterTheFirstMeasurement(context, [start, details] {
      QTest::mouseClick(start, Qt::LeftButton);
      QTest::mouseClick(details, Qt::LeftButton);
    });
    QTest::mouseClick(start, Qt::LeftButton);
    afterRun = Report(dialog);
    EXPECT_TRUE(
        RunUntil([&] { return Report(dialog).find("Surface Capabilities") != std::string::npos; }));
    backend_.afterKeepResponsive = nullptr;
    backend_.beforeKeepResponsive = nullptr;
    afterAll = Report(dialog);
  });

  const std::string block = Block(kOverlay, {"352 x 288"});
  EXPECT_EQ(Masked(afterRun), before + block);
  ASSERT_EQ(samples.size(), 2u * kMeasurementsPerMode);
  for (const Sample& s : samples) EXPECT_EQ(s.depth, 1);
  const std::string details = std::string(kOverlay) + "\n" + kDashes + "Surface Capabilities\n";
  const std::string all = Masked(afterAll);
  ASSERT_GT(all.size(), before.size() + 2 * block.size());
  EXPECT_EQ(all.substr(0, before.size() + 2 * block.size()), before + block + block);
  EXPECT_EQ(all.substr(before.size() + 2 * block.size(), details.size()), details);
  EXPECT_EQ(all.substr(all.size() - std::string(kRule).size() - 1), kRule + std::string("\n"));
}

}  // namespace
