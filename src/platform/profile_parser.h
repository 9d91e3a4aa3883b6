// The text model behind the private-profile functions: the lines, sections and entries of one
// INI file's bytes, the lookups a read makes and the edit a write makes. Everything here works on
// text in memory; profile.cpp adds the files.
//
// Line syntax (the text of a line is cut at its first NUL byte; blanks are space, tab and a stray
// carriage return):
//   blank      nothing but blanks
//   comment    first non-blank character ";" or "#"
//   section    "[" name "]" anything; the name is trimmed
//   entry      key "=" value; key and value trimmed, the key not empty
//   other      anything else: kept as it is, meaning nothing ("[" without "]" is other too)
// Lines before the first section header belong to no section. Names match without regard to
// ASCII letter case; of duplicate sections and duplicate keys in a section the first is the one
// that is read and written.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::profile::detail {

enum class LineKind { Blank, Comment, Section, Entry, Other };

struct Line {
  size_t begin = 0;   // offset of the line's first byte in the text
  size_t length = 0;  // bytes before the line ending
  size_t ending = 0;  // bytes of the line ending: 0 (last line without one), 1 (LF), 2 (CR LF)
  LineKind kind = LineKind::Other;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // entry value, trimmed, quotes still on
};

// The lines of a text, in order; together they cover every byte of it. The views point into the
// text.
std::vector<Line> SplitLines(std::string_view text);

// The value of key in the first section of that name as a reader sees it: trimmed, one pair of
// enclosing double quotes removed. nullopt when the section or the key is missing. An empty value
// is returned empty; the callers treat it as absent.
std::optional<std::string_view> FindValue(std::string_view text, std::string_view section,
                                          std::string_view key);

// Key names of the first section of that name, or the section names, in text order, each
// duplicate once (its first spelling), as far as they fit a block of blockSize characters holding
// every name followed by a zero plus one closing zero. Listing stops at the first name that does
// not fit whole.
std::vector<std::string> KeyNames(std::string_view text, std::string_view section,
                                  size_t blockSize);
std::vector<std::string> SectionNames(std::string_view text, size_t blockSize);

// Every entry of the first section of that name in text order, read as FindValue() reads it;
// of duplicate keys only the first. One pass over the text, for callers that want many values.
std::vector<std::pair<std::string, std::string>> Entries(std::string_view text,
                                                         std::string_view section);

enum class EditResult {
  Unchanged,  // the text already says what was asked; *out is not touched
  Changed,    // *out holds the new text
  Refused,    // a name or value that the file cannot hold (see Edit)
};

// The edit of a write: key and value set the entry, no value deletes every line of the key in the
// first section of that name, no key deletes every section of that name. Lines that the edit does
// not concern keep their bytes; new lines take the text's first line ending (CR LF when it has
// none). Refused: a section name that is empty or holds "]", a key that is empty, holds "=" or
// starts with "[", ";" or "#", or any name or value holding CR, LF or NUL. Deleting what is not
// there is Unchanged.
EditResult Edit(std::string_view text, std::string_view section,
                std::optional<std::string_view> key, std::optional<std::string_view> value,
                std::string* out);

// The section rewritten with these entries: the text Edit() gives when every section of that name
// is deleted and then each entry is set in turn (a later entry of the same key sets that key's
// value again; an entry Edit() would refuse is left out), in one pass over the text rather than
// one per entry. *refused counts the entries left out.
EditResult ReplaceSection(std::string_view text, std::string_view section,
                          const std::vector<std::pair<std::string, std::string>>& entries,
                          std::string* out, size_t* refused);

}  // namespace platform::profile::detail
