// Crash trials: a piece of work runs in a child process that is killed with SIGKILL just before
// its k-th file operation (a system call that opens, writes, flushes, renames, removes or closes
// files), for k = 1, 2, ... until the work gets through. After each kill the test checks what the
// work left on disk. The child is traced with ptrace; where tracing is not allowed, the trials
// report that and the test is skipped.
#pragma once

#include <functional>

namespace testsupport {

enum class TrialEnd {
  Killed,     // the child was killed before its k-th file operation
  Completed,  // the work returned (exit status 0) before reaching it
  Failed,     // the work ended otherwise (it returned false, crashed, or could not start)
  Untraceable,
};

// Runs work in a child killed before its k-th file operation (k from 1). work returns true on
// success; it must not return to the test's own code (the child ends when it returns).
TrialEnd RunKilledBeforeFileOperation(int k, const std::function<bool()>& work);

// Runs work in a child without killing it; true when it returned true.
bool RunInChild(const std::function<bool()>& work);

}  // namespace testsupport
