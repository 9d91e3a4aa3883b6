// The full check report (vidprobe --report DIR): every check of the program run unattended, one
// after the other, with the current configuration, and its results written into a directory
// (see report_files.h and docs/full-report.md).
#pragma once

#include <atomic>
#include <string>

#include "app/report_files.h"

namespace app {

// Exit statuses of the program with --report.
inline constexpr int kReportPassed = 0;      // every check ran, and passed
inline constexpr int kReportFailed = 1;      // a check failed, the run was interrupted, or the
                                             // report could not be written
inline constexpr int kReportUsageError = 2;  // no usable directory

// Makes sure directory can take the report before anything runs: it is created when it is
// missing and its parent exists; it must be a directory that this process can write into.
// False with *error ("DIR: REASON").
bool PrepareReportDirectory(const std::string& directory, std::string* error);

struct CheckReportRequest {
  std::string directory;    // prepared by PrepareReportDirectory
  std::string commandLine;  // the program's own switches (/debug, /novideomemory, ...)
  // Set (from a signal handler) to end the run early: the draw under way stops as with Escape,
  // no further check starts, and what was found so far is written, marked incomplete.
  const std::atomic<bool>* stop = nullptr;
  // Progress lines on standard error, one per check and surface type.
  bool progress = false;
  ChartDrawer drawChart;
};

// Runs the checks without a user (installs the batch backend for the run) on the machine the
// caller prepared, writes the report and gives the exit status. The run's findings land in
// *run when given (tests).
int RunCheckReport(const CheckReportRequest& request, CheckRun* run = nullptr);

}  // namespace app
