/*
 * TempDir creates a uniquely named directory under the system temporary directory and removes it
 * with everything in it on destruction. TempMachineRoot holds one, creates WINDOWS/SYSTEM inside
 * it and points VIDPROBE_ROOT at it, then restores the earlier value or removes the variable when
 * it ends. The file helpers read and write whole files as raw bytes.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace testsupport {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vidprobe-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Join(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

TempMachineRoot::TempMachineRoot() {
  // Copied at once, because the setenv below may invalidate getenv's pointer.
  if (const char* value = getenv("VIDPROBE_ROOT")) {
    hadPrevious_ = true;
    previous_ = value;
  }
  // dir_ already exists here, because members are built before the body runs; creating SYSTEM also
  // creates WINDOWS.
  std::filesystem::create_directories(system());
  setenv("VIDPROBE_ROOT", path().c_str(), 1);
}

TempMachineRoot::~TempMachineRoot() {
  if (hadPrevious_) {
    setenv("VIDPROBE_ROOT", previous_.c_str(), 1);
  } else {
    unsetenv("VIDPROBE_ROOT");
  }
}

void WriteFile(const std::string& path, std::string_view bytes) {
  // Missing parent directories are created first, so a path in a new subdirectory can be written.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A file that cannot be opened yields an empty string, with no test failure.
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // For example, "a\nb\n" gives {"a","b"}: start moves 0, 2, 4 and stops at the size, so a
    // trailing newline adds no empty line, while "a\n\nb" gives {"a","","b"}.
    start = end + 1;
  }
  return lines;
}

}  // namespace testsupport
