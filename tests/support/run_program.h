// Runs a program of ours as a user would, with its standard input from a text and its output
// captured.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ProgramResult {
  int status = -1;  // the exit code; -1 when the program did not end normally
  std::string out;
  std::string err;
};

// argv[0] is the program's path. The environment is the test's own.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& input = "");

}  // namespace testsupport
