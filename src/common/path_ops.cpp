/*
 * Text-only path helpers that never touch the file system. Two separator sets are used.
 * IsDirSeparator ('\' and '/') decides whether JoinPath adds a separator and whether
 * PrefixDirectory strips a leading one. IsPathSeparator also accepts ':' and is used wherever a
 * component boundary is searched, so a drive prefix ends a directory part.
 */
#include "common/path_ops.h"

namespace common {
namespace {

bool IsDirSeparator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

bool IsPathSeparator(char c) {
  return c == '\\' || c == '/' || c == ':';
}

std::string JoinPath(std::string_view directory, std::string_view name) {
  std::string out(directory);
  if (!out.empty() && !IsDirSeparator(out.back())) out += kPathSeparator;
  out += name;
  return out;
}

// For example, "C:\dir\file.txt;1" gives 7, the 'f' after the last '\' before ';'. "dir\.." gives
// 6, its end, because only dots follow the separator.
size_t FileNamePart(std::string_view path) {
  size_t end = path.find(';');
  if (end == std::string_view::npos) end = path.size();
  size_t start = 0;
  for (size_t i = 0; i < end; ++i)
    if (IsPathSeparator(path[i])) start = i + 1;
  size_t afterDots = start;
  while (afterDots < end && path[afterDots] == '.') ++afterDots;
  return afterDots == end ? end : start;
}

// For example, "/usr/bin/app" becomes "/usr/bin"; "/app" and "app" both become empty, and "C:app"
// becomes "C".
void StripFileName(std::string& path) {
  if (path.empty()) return;
  size_t last = std::string::npos;
  for (size_t i = path.size(); i-- > 0;) {
    if (IsPathSeparator(path[i])) {
      last = i;
      break;
    }
  }
  if (last == std::string::npos || last == 0) {
    path.clear();
  } else {
    path.erase(last);
  }
}

// For example, "a/b.txt" with "*.INI" gives "a/b.INI", and "a/b" gives "a/b.INI". "a/" and "a/.."
// return 0 and are unchanged.
int ReplaceExtension(std::string& path, std::string_view extension) {
  if (extension.size() >= 2 && extension[0] == '*' && extension[1] == '.')
    extension.remove_prefix(1);
  if (!extension.empty() && extension[0] == '.') extension.remove_prefix(1);

  if (path.empty()) return 0;
  // Scan back from the end for the last dot or separator. The first character ends the scan
  // without being tested, but is looked at afterwards like any other stop.
  size_t p = path.size() - 1;
  while (p > 0 && path[p] != '.' && !IsPathSeparator(path[p])) --p;
  if (IsPathSeparator(path[p])) {
    if (p + 1 == path.size()) return 0;  // the path ends in a separator: no name to extend
  } else if (path[p] == '.') {
    bool isLast = p + 1 == path.size();
    // A dot is a "." or ".." name when it starts the path or follows another dot or a separator.
    bool dotName = p == 0 || path[p - 1] == '.' || IsPathSeparator(path[p - 1]);
    if (isLast && dotName) return 0;  // "." or ".."
    path.erase(p);
  }
  path += '.';
  path += extension;
  return 1;
}

void PrefixDirectory(std::string& name, std::string_view directory) {
  if (name.empty()) {
    name = std::string(directory);
    return;
  }
  // For example, "C:\x.txt" with directory "/data" becomes "/data/x.txt". Only one leading
  // separator is removed.
  if (name.size() >= 2 && name[1] == ':') name.erase(0, 2);
  if (!name.empty() && IsDirSeparator(name[0])) name.erase(0, 1);
  name = JoinPath(directory, name);
}

int IsDotEntry(std::string_view path) {
  size_t slash = path.find_last_of("\\/");
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return last == "." || last == "..";
}

}  // namespace common
