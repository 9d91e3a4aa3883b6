/*
 * Runs a piece of work in a forked child and reports how it ended, optionally tracing the child
 * with ptrace and killing it with SIGKILL as it enters its k-th file-related system call.
 * StartChild forks, and a traced child stops itself before the work. RunKilledBeforeFileOperation
 * waits for that stop, sets trace options, then resumes the child one system call at a time and
 * counts the entries that IsFileOperation accepts. EndOf turns a final wait status into a
 * TrialEnd. RunInChild takes the same fork path without tracing. Exit code 3 from a traced child
 * means PTRACE_TRACEME failed.
 */
#include "support/crash_trial.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace testsupport {
namespace {

// The system calls that count as file operations.
constexpr long kFileOperations[] = {
    SYS_open,     SYS_openat,          SYS_creat,   SYS_write,     SYS_pwrite64,  SYS_writev,
    SYS_fsync,    SYS_fdatasync,       SYS_rename,  SYS_renameat,  SYS_renameat2, SYS_unlink,
    SYS_unlinkat, SYS_mkdir,           SYS_mkdirat, SYS_ftruncate, SYS_truncate,  SYS_fchmod,
    SYS_fchown,   SYS_flock,           SYS_close,   SYS_link,      SYS_linkat,    SYS_symlink,
    SYS_sendfile, SYS_copy_file_range,
};

// A linear search over the table; the unsigned number from the syscall info is cast to long to
// match the SYS_ constants.
bool IsFileOperation(uint64_t number) {
  return std::find(std::begin(kFileOperations), std::end(kFileOperations),
                   static_cast<long>(number)) != std::end(kFileOperations);
}

// Runs work in a forked child that stops itself first, so that the parent can start tracing
// before the work begins. Returns the child's pid, or -1.
pid_t StartChild(const std::function<bool()>& work, bool traced) {
  pid_t pid = fork();
  // The parent gets the child's pid, or -1 when fork failed; only the child goes on.
  if (pid != 0) return pid;
  if (traced) {
    // Exit code 3 lets the parent tell a refused PTRACE_TRACEME from the work's own ends. The
    // SIGSTOP after it holds the child until the parent has set its options, so none of the work's
    // calls go uncounted.
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(3);
    raise(SIGSTOP);
  }
  bool ok = false;
  try {
    ok = work();
  } catch (...) {
    ok = false;
  }
  // An exception from work counts as failure. _exit skips the atexit handlers and stdio flushing
  // the child inherited from the test process.
  _exit(ok ? 0 : 1);
}

TrialEnd EndOf(int status) {
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? TrialEnd::Completed : TrialEnd::Failed;
}

}  // namespace

TrialEnd RunKilledBeforeFileOperation(int k, const std::function<bool()>& work) {
  pid_t pid = StartChild(work, true);
  if (pid < 0) return TrialEnd::Untraceable;
  int status = 0;
  // The first stop must be the child's own SIGSTOP; anything else means it has already ended.
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) return TrialEnd::Untraceable;
    return EndOf(status);
  }
  // TRACESYSGOOD marks syscall stops as SIGTRAP|0x80 so they differ from real SIGTRAPs; EXITKILL
  // kills the child if the tracer goes away.
  if (ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return TrialEnd::Untraceable;
  }
  int seen = 0;
  int pending = 0;  // a signal to hand on to the child
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(intptr_t{pending})) != 0)
      break;
    pending = 0;
    if (waitpid(pid, &status, 0) != pid) break;
    if (WIFEXITED(status) || WIFSIGNALED(status)) return EndOf(status);
    if (!WIFSTOPPED(status)) continue;
    // Other stops are signals meant for the child; each is delivered on the next resume instead of
    // being swallowed.
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pending = WSTOPSIG(status);
      continue;
    }
    struct __ptrace_syscall_info info;
    long size = ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof(info), &info);
    // Every call stops on entry and again on exit, and only entries are counted. With k = 2,
    // openat then write: the openat entry makes seen 1, its exit is skipped, and the write entry
    // makes seen 2, so the child dies before the write happens.
    if (size <= 0 || info.op != PTRACE_SYSCALL_INFO_ENTRY || !IsFileOperation(info.entry.nr))
      continue;
    // With k below 1 this never matches, and the trial ends as the work does.
    if (++seen == k) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return TrialEnd::Killed;
    }
  }
  // Reached only when ptrace or waitpid fails.
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return TrialEnd::Failed;
}

bool RunInChild(const std::function<bool()>& work) {
  pid_t pid = StartChild(work, false);
  if (pid < 0) return false;
  int status = 0;
  // Only a normal exit with status 0 counts as success.
  return waitpid(pid, &status, 0) == pid && EndOf(status) == TrialEnd::Completed;
}

}  // namespace testsupport
