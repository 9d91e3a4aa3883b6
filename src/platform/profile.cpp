/*
 * Reads and edits INI-style profile text while keeping every byte it does not change. SplitLines
 * cuts the text into Lines that record byte offsets, endings and a kind; lookups and edits work
 * from these lines and build new text out of the untouched slices. Snapshot holds one text for
 * repeated reads, and the free readers load the file again on every call. Edit takes the file's
 * lock in Begin, applies Write and WriteSection to the text in memory, and Commit replaces the
 * file and releases the lock, so calls must come in that order. Names match without regard to
 * ASCII case, and where a name appears twice the first occurrence counts.
 */
#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/profile_parser.h"
#include "platform/text.h"

namespace platform::profile {
namespace detail {
namespace {

// '\r' counts as blank, so a lone carriage return at either end of a line is trimmed away; '\n'
// never occurs inside a line.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Only ASCII letters fold; bytes above 127 must match exactly.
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

// The key for the sets and maps that merge names differing only in case.
std::string FoldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldAscii(c);
  return folded;
}

// A value as a reader sees it: one pair of enclosing double quotes removed.
std::string_view Unquoted(std::string_view value) {
  // Only a pair of quotes counts: "abc with no closing quote is returned as it stands.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  return value;
}

// The line is cut at its first NUL and leading blanks are skipped. ';' or '#' makes a comment only
// at the start. A '[' with no ']' after it, or an '=' with nothing before it, leaves the line's
// kind unset. A section's name is the trimmed text between '[' and the first ']', and anything
// after that is ignored, so "  [Boot] ; x" names Boot. An entry splits at the first '=', so
// "a=b=c" gives key a and value "b=c".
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

// The last section runs to the end of the lines.
size_t SectionEnd(const std::vector<Line>& lines, size_t header) {
  size_t end = header + 1;
  while (end < lines.size() && lines[end].kind != LineKind::Section) ++end;
  return end;
}

// Only the first header with this name is found, so readers and SetValue ignore any later section
// of the same name.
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
  // Mirrors a buffer in which each name takes its length plus a terminating zero, and one more
  // zero closes the block; room_ starts at blockSize - 1. Example: blockSize 10 gives room 9;
  // "abc" leaves 5, "defg" leaves 0, and "h" no longer fits, so the list is abc, defg.
  explicit NameBlock(size_t blockSize) : room_(blockSize > 0 ? blockSize - 1 : 0) {}

  // False once a name did not fit: the block is full and listing ends.
  bool Add(std::string_view name) {
    // Empty names and names already added (in any case) cost nothing and do not stop the listing.
    if (name.empty() || !seen_.insert(FoldedName(name)).second) return true;
    if (name.size() >= room_) {
      // With the room at 0, every later name that is not a duplicate is refused as well.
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

// The first line's ending sets the style: a lone "\n" there means LF, and anything else, an empty
// text included, means CRLF.
std::string_view LineBreakOf(const std::vector<Line>& lines) {
  if (!lines.empty() && lines.front().ending == 1) return "\n";
  return "\r\n";
}

bool HoldsLineBreakOrNul(std::string_view s) {
  // The explicit length of 3 puts the NUL into the set; a plain literal would stop before it.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A ']' would end the header early when the name is read back.
bool WritableSection(std::string_view name) {
  return !name.empty() && name.find(']') == std::string_view::npos && !HoldsLineBreakOrNul(name);
}

bool WritableKey(std::string_view name) {
  // A key holding '=' would split at the wrong place when read back, and a leading '[', ';' or '#'
  // would make the line a header or a comment.
  return !name.empty() && name.find('=') == std::string_view::npos && name.front() != '[' &&
         name.front() != ';' && name.front() != '#' && !HoldsLineBreakOrNul(name);
}

// The text without the lines marked in drop.
std::string WithoutLines(std::string_view text, const std::vector<Line>& lines,
                         const std::vector<bool>& drop) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    // Kept lines are copied together with their own endings, so the line breaks stay as they were.
    if (!drop[i]) out.append(text.substr(lines[i].begin, lines[i].length + lines[i].ending));
  }
  return out;
}

// The section is located first. When it is missing, a new one goes at the end. When the key is
// there, its first entry in the section is rewritten in place. Otherwise a new entry is inserted
// into the section.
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
    // The stored value is already trimmed, so "x" and " x " count as the same, while "\"x\"" and
    // "x" do not.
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
  // An anchor that is the text's last line without an ending gets one, so the new entry starts on
  // a line of its own.
  if (anchor.ending == 0) result += lineBreak;
  result.append(entry).append(lineBreak);
  result.append(text.substr(cut));
  *out = std::move(result);
  return EditResult::Changed;
}

EditResult DeleteKey(std::string_view text, const std::vector<Line>& lines,
                     std::string_view section, std::string_view key, std::string* out) {
  // Every matching entry in the first section of that name is removed, and sections of the same
  // name further down are kept. Deleting needs no writability check because it only removes lines
  // that exist.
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
    // Unlike the lookups, this removes every section with the name, each from its header up to the
    // next header.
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

// Each line keeps its start, its length without the ending, and an ending of 0, 1 or 2 bytes. A
// final "\n" produces no extra empty line, an empty text produces no lines at all, and a lone '\r'
// does not break a line.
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

// The view returned points into text and is valid only while that text lives.
std::optional<std::string_view> FindValue(std::string_view text, std::string_view section,
                                          std::string_view key) {
  std::vector<Line> lines = SplitLines(text);
  std::optional<SectionRange> range = FindSection(lines, Trim(section));
  key = Trim(key);
  if (!range || key.empty()) return std::nullopt;
  for (size_t i = range->header + 1; i < range->end; ++i) {
    if (lines[i].kind != LineKind::Entry || !SameName(lines[i].name, key)) continue;
    return Unquoted(lines[i].value);
  }
  return std::nullopt;
}

// For each key, in any case, only its first entry is listed, matching what FindValue returns for
// it.
std::vector<std::pair<std::string, std::string>> Entries(std::string_view text,
                                                         std::string_view section) {
  std::vector<Line> lines = SplitLines(text);
  std::optional<SectionRange> range = FindSection(lines, Trim(section));
  std::vector<std::pair<std::string, std::string>> entries;
  if (!range) return entries;
  std::unordered_set<std::string> seen;
  for (size_t i = range->header + 1; i < range->end; ++i) {
    if (lines[i].kind != LineKind::Entry || !seen.insert(FoldedName(lines[i].name)).second)
      continue;
    entries.emplace_back(lines[i].name, Unquoted(lines[i].value));
  }
  return entries;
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

// A missing key deletes the whole section and a missing value deletes the key; these are never
// refused. Setting is refused when the section, key or value could not be read back as written.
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

// Every section with the name is deleted, and one new section holding the accepted entries is
// appended at the end. Entries that cannot be written are counted in *refused and skipped.
// Example: a=1, A=2, b=3 gives a=2 then b=3.
EditResult ReplaceSection(std::string_view text, std::string_view section,
                          const std::vector<std::pair<std::string, std::string>>& entries,
                          std::string* out, size_t* refused) {
  *refused = 0;
  section = Trim(section);
  std::string remaining;
  bool deleted = Edit(text, section, std::nullopt, std::nullopt, &remaining) == EditResult::Changed;
  if (!deleted) remaining = std::string(text);
  // The entries as setting them one after the other leaves them: first places, last values.
  std::vector<std::pair<std::string_view, std::string_view>> lines;
  std::unordered_map<std::string, size_t> index;
  for (const auto& [rawKey, value] : entries) {
    std::string_view key = Trim(rawKey);
    if (!WritableSection(section) || !WritableKey(key) || HoldsLineBreakOrNul(value)) {
      ++*refused;
      continue;
    }
    auto [it, added] = index.emplace(FoldedName(key), lines.size());
    if (added) {
      lines.emplace_back(key, value);
    } else if (Trim(lines[it->second].second) != Trim(value)) {
      lines[it->second].second = value;
    }
  }
  // With no entry to write, the result is only the deletion: the section disappears.
  if (lines.empty()) {
    if (!deleted) return EditResult::Unchanged;
    *out = std::move(remaining);
    return EditResult::Changed;
  }
  // Appended as SetValue() appends a new section.
  std::vector<Line> split = SplitLines(remaining);
  std::string_view lineBreak = LineBreakOf(split);
  std::string result = std::move(remaining);
  if (!split.empty()) {
    if (split.back().ending == 0) result += lineBreak;
    if (split.back().kind != LineKind::Blank) result += lineBreak;
  }
  result.append("[").append(section).append("]").append(lineBreak);
  for (const auto& [key, value] : lines) {
    result.append(key).append("=").append(value).append(lineBreak);
  }
  // Rewriting a last section with the same content gives the same text back, which counts as no
  // change.
  if (result == text) return EditResult::Unchanged;
  *out = std::move(result);
  return EditResult::Changed;
}

}  // namespace detail

namespace {

enum class Load { Ok, Missing, Failed };

// Reads a whole regular file. Missing: no such file (or a path component is not a directory);
// Failed: it exists but is not a regular file or cannot be read.
Load LoadFile(const std::string& path, std::string* out, struct stat* info) {
  if (path.empty()) return Load::Missing;
  // O_NONBLOCK keeps the open from waiting on a FIFO or a device; such a file is then refused
  // because it is not regular.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // A missing file is told apart from one that cannot be opened, so Edit::Begin can create it
  // while a file it may not open fails.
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

// The file system's path of the file a write to the program's name replaces.
bool TargetOf(std::string_view file, std::string* path) {
  return ReplacementTarget(OsPath(file), path);
}

// bufferSize counts the terminating zero: a size of 5 keeps at most 4 characters, and a size of 0
// gives an empty text.
std::string Cut(std::string_view text, size_t bufferSize) {
  if (bufferSize == 0) return std::string();
  return std::string(text.substr(0, bufferSize - 1));
}

Load ReadText(std::string_view file, std::string* text) {
  struct stat info;
  return LoadFile(OsPath(file), text, &info);
}

}  // namespace

Snapshot::Snapshot() = default;
Snapshot::Snapshot(std::string text) : text_(std::move(text)) {}
Snapshot::~Snapshot() = default;
Snapshot::Snapshot(Snapshot&&) noexcept = default;
Snapshot& Snapshot::operator=(Snapshot&&) noexcept = default;

Snapshot Snapshot::Read(std::string_view file) {
  try {
    std::string text;
    // A missing or unreadable file gives the same empty snapshot as an empty file.
    if (ReadText(file, &text) != Load::Ok) text.clear();
    return Snapshot(std::move(text));
  } catch (...) {
    return Snapshot();
  }
}

std::string Snapshot::GetString(std::string_view section, std::string_view key,
                                std::string_view defaultValue, size_t bufferSize) const {
  try {
    std::optional<std::string_view> value = detail::FindValue(text_, section, key);
    // An empty value counts as no value, so the default is used for it too.
    if (value && !value->empty()) return Cut(*value, bufferSize);
    return Cut(defaultValue, bufferSize);
  } catch (...) {
    return std::string();
  }
}

int Snapshot::GetInt(std::string_view section, std::string_view key, int defaultValue) const {
  try {
    std::optional<std::string_view> value = detail::FindValue(text_, section, key);
    if (!value || value->empty()) return defaultValue;
    return ParseLeadingInt(*value);
  } catch (...) {
    return defaultValue;
  }
}

std::vector<std::string> Snapshot::KeyNames(std::string_view section, size_t blockSize) const {
  try {
    return detail::KeyNames(text_, section, blockSize);
  } catch (...) {
    return {};
  }
}

std::vector<std::pair<std::string, std::string>> Snapshot::Entries(std::string_view section) const {
  try {
    return detail::Entries(text_, section);
  } catch (...) {
    return {};
  }
}

std::vector<std::string> Snapshot::SectionNames(size_t blockSize) const {
  try {
    return detail::SectionNames(text_, blockSize);
  } catch (...) {
    return {};
  }
}

std::string GetString(std::string_view file, std::string_view section, std::string_view key,
                      std::string_view defaultValue, size_t bufferSize) {
  return Snapshot::Read(file).GetString(section, key, defaultValue, bufferSize);
}

// An unreadable file returns defaultValue directly instead of going through an empty snapshot.
int GetInt(std::string_view file, std::string_view section, std::string_view key,
           int defaultValue) {
  try {
    std::string text;
    if (ReadText(file, &text) != Load::Ok) return defaultValue;
    return Snapshot(std::move(text)).GetInt(section, key, defaultValue);
  } catch (...) {
    return defaultValue;
  }
}

std::vector<std::string> KeyNames(std::string_view file, std::string_view section,
                                  size_t blockSize) {
  return Snapshot::Read(file).KeyNames(section, blockSize);
}

std::vector<std::string> SectionNames(std::string_view file, size_t blockSize) {
  return Snapshot::Read(file).SectionNames(blockSize);
}

bool Edit::Begin(std::string_view file) {
  try {
    // Any earlier edit on this object is abandoned and its lock released, so Begin can be called
    // again.
    lock_.Release();
    begun_ = exists_ = changed_ = false;
    current_ = Snapshot();
    // The lock is taken on the path the write will replace and held until Commit.
    if (!TargetOf(file, &path_) || !lock_.Acquire(path_)) return false;
    std::string text;
    struct stat info;
    Load load = LoadFile(path_, &text, &info);
    // A missing file is accepted (exists_ stays false and the text starts empty), but a file that
    // exists and cannot be read ends the edit and frees the lock.
    if (load == Load::Failed) {
      lock_.Release();
      return false;
    }
    exists_ = load == Load::Ok;
    if (exists_) {
      // Owner, group and mode are kept so that Commit can give them to the replacement.
      owner_ = info.st_uid;
      group_ = info.st_gid;
      mode_ = info.st_mode;
    }
    current_ = Snapshot(std::move(text));
    begun_ = true;
    return true;
  } catch (...) {
    lock_.Release();
    return false;
  }
}

bool Edit::Write(std::string_view section, std::optional<std::string_view> key,
                 std::optional<std::string_view> value) {
  if (!begun_) return false;
  try {
    std::string updated;
    detail::EditResult result = detail::Edit(current_.text(), section, key, value, &updated);
    // A refused write leaves the text as it was and returns false; a write that changes nothing
    // returns true.
    if (result != detail::EditResult::Changed) return result == detail::EditResult::Unchanged;
    current_ = Snapshot(std::move(updated));
    changed_ = true;
    return true;
  } catch (...) {
    return false;
  }
}

bool Edit::WriteSection(std::string_view section,
                        const std::vector<std::pair<std::string, std::string>>& entries) {
  if (!begun_) return false;
  try {
    std::string updated;
    size_t refused = 0;
    if (detail::ReplaceSection(current_.text(), section, entries, &updated, &refused) ==
        detail::EditResult::Changed) {
      current_ = Snapshot(std::move(updated));
      changed_ = true;
    }
    // Accepted entries are applied even when some are refused; the call then returns false.
    return refused == 0;
  } catch (...) {
    return false;
  }
}

bool Edit::Commit() {
  if (!begun_) return false;
  bool ok = true;
  try {
    // Nothing is written when no call changed the text.
    if (changed_) {
      RemoveStaleTemporaries(path_);
      const FileOwnership old{owner_, group_, mode_};
      ok = ReplaceFileContents(path_, current_.text(), exists_ ? &old : nullptr);
    }
  } catch (...) {
    ok = false;
  }
  // Success or not, the edit ends here and the lock is freed; further writes need a new Begin.
  begun_ = false;
  lock_.Release();
  return ok;
}

bool WriteString(std::string_view file, std::string_view section,
                 std::optional<std::string_view> key, std::optional<std::string_view> value) {
  try {
    // A write that would change nothing (the file already says it, or what is to be deleted is
    // not there) succeeds without taking the lock or touching the file.
    std::string text;
    // The file is read without the lock only to decide whether anything would change; Begin loads
    // it again under the lock, and the edit is applied to that fresh text.
    Load load = ReadText(file, &text);
    if (load == Load::Failed) return false;
    std::string unused;
    detail::EditResult would = detail::Edit(text, section, key, value, &unused);
    if (would != detail::EditResult::Changed) return would == detail::EditResult::Unchanged;
    Edit edit;
    return edit.Begin(file) && edit.Write(section, key, value) && edit.Commit();
  } catch (...) {
    return false;
  }
}

// Takes the lock, checks the file can be read and that the sticky-bit rule allows replacing it,
// and writes a trial copy beside it to check there is room; the file itself is left unchanged.
bool CanWrite(std::string_view file) {
  try {
    std::string path;
    if (!TargetOf(file, &path)) return false;
    FileLock lock;
    if (!lock.Acquire(path)) return false;
    struct stat info;
    std::string text;
    if (LoadFile(path, &text, &info) == Load::Failed) return false;
    // A file in a directory with the sticky bit can only be replaced by its owner (or the
    // directory's, or a privileged process).
    struct stat dir;
    if (stat(DirectoryOf(path).c_str(), &dir) != 0) return false;
    // When the sticky bit is set, a user who owns neither the file nor the directory is refused,
    // except root.
    if ((dir.st_mode & S_ISVTX) != 0 && lstat(path.c_str(), &info) == 0) {
      uid_t me = geteuid();
      if (me != 0 && info.st_uid != me && dir.st_uid != me) return false;
    }
    // A replacement writes the whole file anew beside it: a temporary file of the same size and
    // a little more (the probe's own entry) shows the room for it.
    std::string temporary;
    int fd = CreateTemporaryBeside(path, &temporary);
    if (fd < 0) return false;
    // The trial copy is the file's text plus a small section, slightly larger than the file, so it
    // checks there is room for the replacement.
    text += "\r\n[TEMP]\r\nTEMP=TEMP\r\n";
    bool ok = WriteAllBytes(fd, text) && fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    unlink(temporary.c_str());
    return ok;
  } catch (...) {
    return false;
  }
}

}  // namespace platform::profile
