/*
 * Starts a program with posix_spawn. Its standard input is a temporary file holding the given
 * text, and its standard output and error go to files in the same temporary directory. Once it
 * ends, both files are read back into a ProgramResult, and the directory is removed when the
 * function returns.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "support/temp_dir.h"

extern char** environ;

namespace testsupport {

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& input) {
  TempDir capture;
  const std::string inFile = capture.Join("in");
  const std::string outFile = capture.Join("out");
  const std::string errFile = capture.Join("err");
  WriteFile(inFile, input);
  // A copy, because posix_spawn takes non-const char* arguments.
  std::vector<std::string> args = argv;
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, inFile.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  ProgramResult result;
  pid_t pid = 0;
  // posix_spawn does no PATH search, so argv[0] must be a path.
  int rc = posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    return result;
  }
  int status = 0;
  // status stays -1 when the program was killed by a signal or the wait failed; whatever output it
  // left is still read.
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  result.out = ReadFile(outFile);
  result.err = ReadFile(errFile);
  return result;
}

}  // namespace testsupport
