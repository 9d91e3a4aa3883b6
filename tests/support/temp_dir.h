// Test helpers: a temporary directory that is removed afterwards, and a temporary machine root
// selected through VIDPROBE_ROOT for the test's lifetime.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path()/relative
  std::string Join(std::string_view relative) const;

 private:
  std::string path_;
};

// Selects an empty machine root (with its Windows and system directories) for the test and puts
// the previous VIDPROBE_ROOT back afterwards.
class TempMachineRoot {
 public:
  TempMachineRoot();
  ~TempMachineRoot();
  const std::string& path() const { return dir_.path(); }
  std::string windows() const { return dir_.Join("WINDOWS"); }
  std::string system() const { return dir_.Join("WINDOWS/SYSTEM"); }

 private:
  TempDir dir_;
  std::string previous_;
  bool hadPrevious_ = false;
};

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
// The lines of a text without their '\n' (a last line without one counts too).
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace testsupport
