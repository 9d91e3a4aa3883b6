// Vidprobe: the main dialog in real windows, or, without a display, driven by a script.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "app/check_report.h"
#include "app/main_dialog.h"
#include "app/startup.h"
#include "app/startup_config.h"
#include "app/switches.h"
#include "common/config_file.h"
#include "common/settings.h"
#include "ddraw/adapter.h"
#include "platform/display.h"
#include "platform/display/device.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "platform/ui/headless.h"
#include "platform/ui/qt/printing.h"
#include "platform/ui/qt/qt_app.h"
#include "platform/ui/qt/single_instance.h"
#include "platform/ui/qt/svg_chart.h"
#include "platform/ui/script.h"

namespace {

// Exit statuses: 1 when the machine cannot be prepared or no display is found; 2 for usage errors,
// which here include an unreadable or unparsable script and a report directory that cannot be
// prepared.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Filled by ParseOptions; a non-empty error makes main print it and exit with kExitUsage before
// any other field is used.
struct Options {
  bool help = false;
  bool version = false;
  bool info = false;
  bool headless = false;
  bool report = false;
  std::string reportDirectory;  // UTF-8, as given
  std::string script;           // the script file ("-" standard input), UTF-8
  std::string commandLine;      // everything else: the program's own switches
  // The first problem found. Parsing stops there, and the combination checks after the loop run
  // only when every argument was accepted.
  std::string error;
};

void PrintUsage() {
  std::printf(
      "Usage: vidprobe [/debug] [/novideomemory] [/simple] [/advice]\n"
      "       vidprobe --headless --script FILE [switches]   (FILE - reads standard input)\n"
      "       vidprobe --report DIR [switches]\n"
      "       vidprobe --info | --version | --help\n"
      "\n"
      "Vidprobe tests and benchmarks the DirectDraw surfaces of the display adapter for the\n"
      "hardware MPEG decoder. It shows its main dialog in a window; without a display it runs\n"
      "in unattended mode, where a script plays the user (see docs/unattended.md).\n"
      "\n"
      "Options:\n"
      "  --headless       run without windows; needs --script\n"
      "  --script FILE    the script of the unattended mode (- reads standard input)\n"
      "  --report DIR     run every check unattended (no display needed): the installation\n"
      "                   test, the capability details of every surface type, the benchmark\n"
      "                   of all types and the surface analysis; write report.txt,\n"
      "                   results.json, results.csv and fps.svg into DIR (created when\n"
      "                   missing; an earlier report there is replaced). Ctrl+C ends the run\n"
      "                   and writes what was measured, marked incomplete. Exit status 0:\n"
      "                   every check ran and passed, 1: a check failed, the run was\n"
      "                   interrupted or the report could not be written, 2: bad usage\n"
      "  --info           print the machine root, the registry and the configuration file\n"
      "  --version        print the program's version\n"
      "  --help, -h       this text\n"
      "\n"
      "Switches: -x, /x or --x with an unambiguous beginning x of DEBUG, NOVIDEOMEMORY, SIMPLE\n"
      "or ADVICE, letter case ignored (/d, -nov, --advice):\n"
      "  /debug           trace lines in the reports, loader messages, no memory test in the\n"
      "                   MPEG analysis\n"
      "  /novideomemory   off-screen test surfaces without the video-memory requirement\n"
      "  /simple          accepted, without effect\n"
      "  /advice          the guided analysis: the MPEG dialog's analysis, its verdict, the end\n"
      "\n"
      "Environment:\n"
      "  VIDPROBE_ROOT     the machine root (default $XDG_DATA_HOME/vidprobe/machine)\n"
      "  VIDPROBE_LANG     the language: en or de (default from LC_ALL, LC_MESSAGES, LANG)\n"
      "  VIDPROBE_ADAPTER  the display adapter profile to run (a profile's name in the system\n"
      "                    directory, e.g. GENERIC; default the one SYSTEM.INI names)\n");
}

// The program's version, as its file carries it.
void PrintVersion() {
  // An empty version text prints just "vidprobe", with no trailing space.
  const std::string version = app::ProgramVersionText();
  std::printf("vidprobe%s%s\n", version.empty() ? "" : " ", version.c_str());
}

// Walks the arguments once. Exact options are matched first. A "--" argument for which
// CountSwitchMatches finds exactly one switch becomes "/" plus its name. Any other "--" argument
// is an error. Everything else, "/x" and "-x" included, is passed to commandLine after conversion
// to the ANSI code page, joined by single blanks. So "--advice /d" gives "/advice /d" when
// "advice" matches once. Repeated options overwrite, so the last --script or --report wins.
Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--version") {
      options.version = true;
    } else if (arg == "--info") {
      options.info = true;
    } else if (arg == "--headless") {
      options.headless = true;
    } else if (arg == "--script") {
      if (i + 1 >= argc) {
        options.error = "--script needs a file (- for standard input)";
        return options;
      }
      // The next argument is taken as the file whatever it looks like, so "--script --headless"
      // names a script called "--headless".
      options.script = argv[++i];
    } else if (arg == "--report") {
      if (i + 1 >= argc) {
        options.error = "--report needs a directory";
        return options;
      }
      options.report = true;
      // The next argument is taken as the directory in the same way.
      options.reportDirectory = argv[++i];
    } else if (arg.starts_with("--") && app::CountSwitchMatches(arg.substr(2)) == 1) {
      // A switch written with two dashes is the program's switch all the same.
      if (!options.commandLine.empty()) options.commandLine += ' ';
      options.commandLine += "/" + platform::Utf8ToAnsi(arg.substr(2));
    } else if (arg.starts_with("--")) {
      options.error = "unknown option " + std::string(arg);
      return options;
    } else {
      if (!options.commandLine.empty()) options.commandLine += ' ';
      options.commandLine += platform::Utf8ToAnsi(arg);
    }
  }
  // Checked after all arguments, so the order of options does not matter: "--script f --headless"
  // is as valid as the reverse. --help and --version pass through these checks too, so "--help
  // --script f" is an error.
  if (options.report && (options.headless || options.info))
    options.error = "--report runs on its own: leave out --headless and --info";
  else if (options.headless && options.script.empty())
    options.error = "--headless needs --script FILE";
  else if (!options.script.empty() && !options.headless)
    options.error = "--script is for the unattended mode: add --headless";
  return options;
}

// The label is left-aligned in 22 columns; values are held in the ANSI code page and converted to
// UTF-8 for the terminal.
void Line(const char* label, const std::string& value) {
  std::printf("%-22s %s\n", label, platform::AnsiToUtf8(value).c_str());
}

// StartUp runs with no switches before any path is read; the function always returns 0.
int PrintInfo() {
  app::StartUp("");
  Line("Machine root:", platform::MachineRoot());
  Line("Windows directory:", platform::WindowsDirectory());
  Line("System directory:", platform::SystemDirectory());
  Line("Registry:", platform::RegistryFile());
  Line("Settings key:", "HKEY_LOCAL_MACHINE\\" + common::SettingsKeyPath(""));
  Line("Configuration file:", common::ConfigFilePath());
  Line("Program directory:", platform::ProgramDirectory());
  namespace res = platform::resources;
  Line("Language:", res::CurrentLanguage() == res::Language::German ? "German" : "English");
  return 0;
}

bool ReadScript(const std::string& name, std::string* text) {
  // "-" reads standard input to its end; only a bad stream counts as failure, so an empty input
  // gives an empty text and true. Any other name is converted to the ANSI code page before the
  // file is read.
  if (name == "-") {
    text->assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return !std::cin.bad();
  }
  return platform::files::ReadWholeFile(platform::Utf8ToAnsi(name), text);
}

// Reads and parses the whole script before anything runs, so a script error exits with kExitUsage
// and its line number before the instance starts.
int RunHeadless(const Options& options) {
  std::string text;
  if (!ReadScript(options.script, &text)) {
    std::fprintf(stderr, "vidprobe: cannot read the script %s\n", options.script.c_str());
    return kExitUsage;
  }
  std::vector<ui::script::Action> actions;
  ui::script::ParseError error;
  if (!ui::script::ParseScript(text, &actions, &error)) {
    std::fprintf(stderr, "script line %d: %s\n", error.line, error.message.c_str());
    return kExitUsage;
  }
  // The backend writes the dialogs' output to standard output and its messages to standard error.
  // Both pdf and backend are locals that last until Run returns, so the reference the factory
  // captures stays valid for the whole run.
  ui::HeadlessBackend backend(std::cout, std::cerr);
  backend.SetScript(std::move(actions));
  // "answer print PDFPATH" prints into a PDF file.
  ui::qt::PdfPrinting pdf;
  backend.SetPdfPrinterFactory([&pdf](const std::string& path) { return pdf.Open(path); });
  // Without a desktop the screen is the display adapter's own.
  platform::DisplayMode mode;
  // When the display mode cannot be read, SetScreen is not called.
  if (platform::GetDisplayMode(&mode))
    backend.SetScreen({mode.width, mode.height, mode.bitsPerPixel});
  // The instance runs inside backend.Run, whose result becomes the exit status.
  return backend.Run([&options] { app::RunInstance(options.commandLine); });
}

// Ctrl+C during the full check report: the run ends early and writes what it has.
std::atomic<bool> reportStop{false};

// Installed for SIGINT, SIGTERM and SIGHUP by RunReport; it only stores true into the atomic flag
// that RunCheckReport receives as request.stop.
void StopReport(int) {
  reportStop = true;
}

int RunReport(const Options& options) {
  ui::qt::SvgCharts charts;
  app::CheckReportRequest request;
  request.directory = options.reportDirectory;
  request.commandLine = options.commandLine;
  request.stop = &reportStop;
  // Progress output is asked for only when standard error is a terminal.
  request.progress = isatty(STDERR_FILENO) != 0;
  // charts lives until RunCheckReport returns, so the captured reference holds for every chart
  // drawn.
  request.drawChart = [&charts](const ui::BarChart& chart, std::string* svg) {
    return charts.Draw(chart, svg);
  };
  struct sigaction action {};
  action.sa_handler = StopReport;
  // A second Ctrl+C ends the program at once.
  action.sa_flags = SA_RESETHAND;
  // An empty mask blocks no extra signals while the handler runs.
  sigemptyset(&action.sa_mask);
  // The handlers are in place before RunCheckReport starts and remain installed after it returns.
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  return app::RunCheckReport(request);
}

// With no display it prints the machine root and a hint for the unattended mode, then exits with
// kExitFailure; otherwise it returns the result of the Qt application, which runs the callback
// below.
int RunWindows(int argc, char** argv, const Options& options) {
  if (!ui::qt::HasDisplay()) {
    std::fprintf(stderr, "vidprobe: machine root %s\n",
                 platform::AnsiToUtf8(platform::MachineRoot()).c_str());
    std::fprintf(
        stderr,
        "vidprobe: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
        "Start Vidprobe in a desktop session, or run it without a display in the\n"
        "unattended mode, where a script plays the user:\n"
        "  vidprobe --headless --script FILE      (FILE - reads standard input)\n"
        "For example:\n"
        "  printf 'syscommand 16\\nclick 1\\nclick 2\\n' | vidprobe --headless --script -\n"
        "See docs/unattended.md for the script language.\n");
    return kExitFailure;
  }
  return ui::qt::RunQtApplication(argc, argv, [&options] {
    // A second start brings the running copy to the front and ends.
    if (ui::qt::RaiseRunningInstance(platform::MachineRoot())) {
      std::fprintf(stderr,
                   "vidprobe: Vidprobe already runs on this machine root (%s); its window has "
                   "been brought to the front.\n",
                   platform::AnsiToUtf8(platform::MachineRoot()).c_str());
      return 0;
    }
    // The display adapter runs at the desktop's size, with its own colour depth.
    ui::ScreenInfo desktop = ui::Screen();
    // The desktop size is set before the colour depth and before RunInstance; the depth is set
    // only when the display mode can be read.
    platform::SetDesktopSize(desktop.width, desktop.height);
    platform::DisplayMode mode;
    if (platform::GetDisplayMode(&mode)) ui::qt::SetColorDepth(mode.bitsPerPixel);
    app::RunInstance(options.commandLine);
    return 0;
  });
}

}  // namespace

// Option errors exit with 2. Then --help, ahead of --version when both are given, and --version
// return before the display device or the machine is touched. The report directory is prepared
// before the machine, so a bad directory exits with 2 early, and a machine that cannot be prepared
// exits with 1. After that exactly one mode runs.
int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  if (!options.error.empty()) {
    std::fprintf(stderr, "vidprobe: %s\nTry 'vidprobe --help'.\n", options.error.c_str());
    return kExitUsage;
  }
  if (options.help) {
    PrintUsage();
    return 0;
  }
  if (options.version) {
    PrintVersion();
    return 0;
  }
  if (options.report) {
    std::string error;
    if (!app::PrepareReportDirectory(options.reportDirectory, &error)) {
      std::fprintf(stderr, "vidprobe: --report %s\n", error.c_str());
      return kExitUsage;
    }
  }
  // The machine's display hardware.
  platform::SetDisplayDevice(&adapter::DisplayDevice());
  std::string error;
  if (!app::PrepareMachine(&error)) {
    std::fprintf(stderr, "vidprobe: %s\n", platform::AnsiToUtf8(error).c_str());
    return kExitFailure;
  }
  // --report never meets --info or --headless here, because ParseOptions rejects that; --info
  // together with --headless runs only PrintInfo.
  int result = options.info       ? PrintInfo()
               : options.report   ? RunReport(options)
               : options.headless ? RunHeadless(options)
                                  : RunWindows(argc, argv, options);
  // Reached after every mode returns; the early exits above return without it.
  platform::registry::CloseDatabase();
  return result;
}
