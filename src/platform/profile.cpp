#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <unordered_set>

#include "platform/paths.h"
#include "platform/profile_parser.h"
#include "platform/text.h"

namespace platform::profile {
namespace detail {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char FoldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

std::string FoldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldAscii(c);
  return folded;
}

void Classify(std::string_view raw, Line* line) {
  std::string_view text = raw.substr(0, raw.find('\0'));
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  if (Trim(text).empty()) {
    line->kind = LineKind::Blank;
  } else if (text.front() == ';' || text.front() == '#') {
    line->kind = LineKind::Comment;
  } else if (text.front() == '[') {
    size_t close = text.find(']');
    if (close != std::string_view::npos) {
      line->kind = LineKind::Section;
      line->name = Trim(text.substr(1, close - 1));
    }
  } else if (size_t eq = text.find('='); eq != std::string_view::npos) {
    std::string_view key = Trim(text.substr(0, eq));
    if (!key.empty()) {
      line->kind = LineKind::Entry;
      line->name = key;
      line->value = Trim(text.substr(eq + 1));
    }
  }
}

// The lines [header, end) of one section: its header line and everything up to the next header.
struct SectionRange {
  size_t header;
  size_t end;
};

size_t SectionEnd(const std::vector<Line>& lines, size_t header) {
  size_t end = header + 1;
  while (end < lines.size() && lines[end].kind != LineKind::Section) ++end;
  return end;
}

std::optional<SectionRange> FindSection(const std::vector<Line>& lines, std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == LineKind::Section && SameName(lines[i].name, name)) {
      return SectionRange{i, SectionEnd(lines, i)};
    }
  }
  return std::nullopt;
}

// Collects names under the block rule, each duplicate once.
class NameBlock {
 public:
  explicit NameBlock(size_t blockSize) : room_(blockSize > 0 ? blockSize - 1 : 0) {}

  // False once a name did not fit: the block is full and listing ends.
  bool Add(std::string_view name) {
    if (name.empty() || !seen_.insert(FoldedName(name)).second) return true;
    if (name.size() >= room_) {
      room_ = 0;
      return false;
    }
    room_ -= name.size() + 1;
    names_.emplace_back(name);
    return true;
  }
  std::vector<std::string> Take() { return std::move(names_); }

 private:
  size_t room_;  // characters left before the closing zero
  std::unordered_set<std::string> seen_;
  std::vector<std::string> names_;
};

std::string_view LineBreakOf(const std::vector<Line>& lines) {
  if (!lines.empty() && lines.front().ending == 1) return "\n";
  return "\r\n";
}

bool HoldsLineBreakOrNul(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool WritableSection(std::string_view name) {
  return !name.empty() && name.find(']') == std::string_view::npos && !HoldsLineBreakOrNul(name);
}

bool WritableKey(std::string_view name) {
  return !name.empty() && name.find('=') == std::string_view::npos && name.front() != '[' &&
         name.front() != ';' && name.front() != '#' && !HoldsLineBreakOrNul(name);
}

// The text without the lines marked in drop.
std::string WithoutLines(std::string_view text, const std::vector<Line>& lines,
                         const std::vector<bool>& drop) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!drop[i]) out.append(text.substr(lines[i].begin, lines[i].length + lines[i].ending));
  }
  return out;
}

EditResult SetValue(std::string_view text, const std::vector<Line>& lines, std::string_view section,
                    std::string_view key, std::string_view value, std::string* out) {
  std::string_view lineBreak = LineBreakOf(lines);
  std::string entry = std::string(key) + "=" + std::string(value);
  std::optional<SectionRange> range = FindSection(lines, section);
  if (!range) {
    // A new section at the end, after a blank line unless the text is empty or ends in one.
    std::string result(text);
    if (!lines.empty()) {
      if (lines.back().ending == 0) result += lineBreak;
      if (lines.back().kind != LineKind::Blank) result += lineBreak;
    }
    result.append("[").append(section).append("]").append(lineBreak);
    result.append(entry).append(lineBreak);
    *out = std::move(result);
    return EditResult::Changed;
  }
  for (size_t i = range->header + 1; i < range->end; ++i) {
    const Line& line = lines[i];
    if (line.kind != LineKind::Entry || !SameName(line.name, key)) continue;
    if (line.value == Trim(value)) return EditResult::Unchanged;  // a reader sees the same
    // The key keeps its spelling and the line its ending.
    std::string result(text.substr(0, line.begin));
    result.append(line.name).append("=").append(value);
    result.append(text.substr(line.begin + line.length));
    *out = std::move(result);
    return EditResult::Changed;
  }
  // A new entry after the section's last line that is neither blank nor a comment, so that the
  // blank lines and comments that lead to the next section stay in front of it.
  size_t after = range->header;
  for (size_t i = range->header + 1; i < range->end; ++i) {
    if (lines[i].kind != LineKind::Blank && lines[i].kind != LineKind::Comment) after = i;
  }
  const Line& anchor = lines[after];
  size_t cut = anchor.begin + anchor.length + anchor.ending;
  std::string result(text.substr(0, cut));
  if (anchor.ending == 0) result += lineBreak;
  result.append(entry).append(lineBreak);
  result.append(text.substr(cut));
  *out = std::move(result);
  return EditResult::Changed;
}

EditResult DeleteKey(std::string_view text, const std::vector<Line>& lines,
                     std::string_view section, std::string_view key, std::string* out) {
  std::optional<SectionRange> range = FindSection(lines, section);
  if (!range || key.empty()) return EditResult::Unchanged;
  std::vector<bool> drop(lines.size(), false);
  bool any = false;
  for (size_t i = range->header + 1; i < range->end; ++i) {
    if (lines[i].kind == LineKind::Entry && SameName(lines[i].name, key)) drop[i] = any = true;
  }
  if (!any) return EditResult::Unchanged;
  *out = WithoutLines(text, lines, drop);
  return EditResult::Changed;
}

EditResult DeleteSection(std::string_view text, const std::vector<Line>& lines,
                         std::string_view section, std::string* out) {
  if (section.empty()) return EditResult::Unchanged;
  std::vector<bool> drop(lines.size(), false);
  bool any = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != LineKind::Section || !SameName(lines[i].name, section)) continue;
    size_t end = SectionEnd(lines, i);
    for (size_t j = i; j < end; ++j) drop[j] = true;
    any = true;
  }
  if (!any) return EditResult::Unchanged;
  // When the deletion reaches the end of the text, the blank lines that separated the deleted
  // section from what stands before it go too: a section appended and deleted again (the write
  // probe at start-up) leaves the file as it was.
  if (drop.back()) {
    size_t kept = lines.size();
    while (kept > 0 && drop[kept - 1]) --kept;
    while (kept > 0 && lines[kept - 1].kind == LineKind::Blank) drop[--kept] = true;
  }
  *out = WithoutLines(text, lines, drop);
  return EditResult::Changed;
}

}  // namespace

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    Line line;
    line.begin = pos;
    size_t newline = text.find('\n', pos);
    if (newline == std::string_view::npos) {
      line.length = text.size() - pos;
      pos = text.size();
    } else {
      bool crlf = newline > pos && text[newline - 1] == '\r';
      line.ending = crlf ? 2 : 1;
      line.length = newline - pos - (crlf ? 1 : 0);
      pos = newline + 1;
    }
    Classify(text.substr(line.begin, line.length), &line);
    lines.push_back(line);
  }
  return lines;
}

std::optional<std::string_view> FindValue(std::string_view text, std::string_view section,
                                          std::string_view key) {
  std::vector<Line> lines = SplitLines(text);
  std::optional<SectionRange> range = FindSection(lines, Trim(section));
  key = Trim(key);
  if (!range || key.empty()) return std::nullopt;
  for (size_t i = range->header + 1; i < range->end; ++i) {
    if (lines[i].kind != LineKind::Entry || !SameName(lines[i].name, key)) continue;
    std::string_view value = lines[i].value;
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  return std::nullopt;
}

std::vector<std::string> KeyNames(std::string_view text, std::string_view section,
                                  size_t blockSize) {
  std::vector<Line> lines = SplitLines(text);
  std::optional<SectionRange> range = FindSection(lines, Trim(section));
  NameBlock block(blockSize);
  if (range) {
    for (size_t i = range->header + 1; i < range->end; ++i) {
      if (lines[i].kind == LineKind::Entry && !block.Add(lines[i].name)) break;
    }
  }
  return block.Take();
}

std::vector<std::string> SectionNames(std::string_view text, size_t blockSize) {
  NameBlock block(blockSize);
  for (const Line& line : SplitLines(text)) {
    if (line.kind == LineKind::Section && !block.Add(line.name)) break;
  }
  return block.Take();
}

EditResult Edit(std::string_view text, std::string_view section,
                std::optional<std::string_view> key, std::optional<std::string_view> value,
                std::string* out) {
  section = Trim(section);
  if (key) key = Trim(*key);
  std::vector<Line> lines = SplitLines(text);
  if (!key) return DeleteSection(text, lines, section, out);
  if (!value) return DeleteKey(text, lines, section, *key, out);
  if (!WritableSection(section) || !WritableKey(*key) || HoldsLineBreakOrNul(*value)) {
    return EditResult::Refused;
  }
  return SetValue(text, lines, section, *key, *value, out);
}

}  // namespace detail

namespace {

enum class Load { Ok, Missing, Failed };

// Reads a whole regular file. Missing: no such file (or a path component is not a directory);
// Failed: it exists but is not a regular file or cannot be read.
Load LoadFile(const std::string& path, std::string* out, struct stat* info) {
  if (path.empty()) return Load::Missing;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return (errno == ENOENT || errno == ENOTDIR) ? Load::Missing : Load::Failed;
  Load result = Load::Ok;
  if (fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
    result = Load::Failed;
  } else {
    out->clear();
    if (info->st_size > 0) out->reserve(static_cast<size_t>(info->st_size));
    char buffer[16384];
    for (;;) {
      ssize_t n = read(fd, buffer, sizeof(buffer));
      if (n > 0) {
        out->append(buffer, static_cast<size_t>(n));
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        result = Load::Failed;
        break;
      }
    }
  }
  close(fd);
  return result;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a write must replace: symbolic links followed to the file they name (which need not
// exist yet). False for a link loop or an unreadable link.
bool FollowLinks(std::string path, std::string* target) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      *target = std::move(path);
      return true;
    }
    std::string link(PATH_MAX, '\0');
    ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) return false;
    link.resize(static_cast<size_t>(n));
    path = link[0] == '/' ? link : DirectoryOf(path) + "/" + link;
  }
  return false;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// A new temporary file beside path, opened for writing; -1 when none can be made.
int CreateTemporary(const std::string& path, std::string* temporary) {
  static std::atomic<unsigned> counter{0};
  std::string directory = DirectoryOf(path);
  std::string base = path.substr(path.rfind('/') + 1);  // npos + 1 is 0
  for (int attempt = 0; attempt < 100; ++attempt) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    *temporary = directory + "/." + base + "." + std::to_string(getpid()) + "-" +
                 std::to_string(counter++) + "-" + std::to_string(now.tv_nsec) + ".tmp";
    int fd = open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Replaces the file at path by one holding bytes: written to a temporary file in the same
// directory, flushed to disk and renamed over the old one. On failure the temporary file is
// removed and the old file is untouched. old: the replaced file's status (its owner and permission
// bits are kept), or null for a new file (made with the default permissions).
bool ReplaceFile(const std::string& path, std::string_view bytes, const struct stat* old) {
  std::string temporary;
  int fd = CreateTemporary(path, &temporary);
  if (fd < 0) return false;
  bool ok = true;
  if (old != nullptr) {
    // Best effort for the owner (only a privileged process may give a file away); the permission
    // bits must be kept.
    [[maybe_unused]] int owner = fchown(fd, old->st_uid, old->st_gid);
    ok = fchmod(fd, old->st_mode & 07777) == 0;
  }
  ok = ok && WriteAll(fd, bytes) && fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  // Makes the rename itself durable; the new content is in place whether or not this works.
  int dir = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

std::string Cut(std::string_view text, size_t bufferSize) {
  if (bufferSize == 0) return std::string();
  return std::string(text.substr(0, bufferSize - 1));
}

}  // namespace

std::string GetString(std::string_view file, std::string_view section, std::string_view key,
                      std::string_view defaultValue, size_t bufferSize) {
  try {
    std::string text;
    struct stat info;
    if (LoadFile(ResolvePath(file), &text, &info) == Load::Ok) {
      std::optional<std::string_view> value = detail::FindValue(text, section, key);
      if (value && !value->empty()) return Cut(*value, bufferSize);
    }
    return Cut(defaultValue, bufferSize);
  } catch (...) {
    return std::string();
  }
}

int GetInt(std::string_view file, std::string_view section, std::string_view key,
           int defaultValue) {
  try {
    std::string text;
    struct stat info;
    if (LoadFile(ResolvePath(file), &text, &info) != Load::Ok) return defaultValue;
    std::optional<std::string_view> value = detail::FindValue(text, section, key);
    if (!value || value->empty()) return defaultValue;
    return ParseLeadingInt(*value);
  } catch (...) {
    return defaultValue;
  }
}

std::vector<std::string> KeyNames(std::string_view file, std::string_view section,
                                  size_t blockSize) {
  try {
    std::string text;
    struct stat info;
    if (LoadFile(ResolvePath(file), &text, &info) != Load::Ok) return {};
    return detail::KeyNames(text, section, blockSize);
  } catch (...) {
    return {};
  }
}

std::vector<std::string> SectionNames(std::string_view file, size_t blockSize) {
  try {
    std::string text;
    struct stat info;
    if (LoadFile(ResolvePath(file), &text, &info) != Load::Ok) return {};
    return detail::SectionNames(text, blockSize);
  } catch (...) {
    return {};
  }
}

bool WriteString(std::string_view file, std::string_view section,
                 std::optional<std::string_view> key, std::optional<std::string_view> value) {
  try {
    std::string path;
    if (!FollowLinks(ResolvePath(file), &path) || path.empty()) return false;
    std::string text;
    struct stat info;
    Load load = LoadFile(path, &text, &info);
    if (load == Load::Failed) return false;
    std::string updated;
    switch (detail::Edit(text, section, key, value, &updated)) {
      case detail::EditResult::Unchanged:
        return true;
      case detail::EditResult::Refused:
        return false;
      case detail::EditResult::Changed:
        break;
    }
    return ReplaceFile(path, updated, load == Load::Ok ? &info : nullptr);
  } catch (...) {
    return false;
  }
}

}  // namespace platform::profile
