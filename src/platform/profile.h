// Private profiles: INI files read and written with the platform's semantics.
//
// Section and key names match without regard to letter case; the first occurrence of a
// duplicate wins. An empty value counts as absent. Writing to a missing file creates it.
// Every write replaces the file atomically (temporary file, fsync, rename): a write that cannot
// be done returns false and leaves the old file exactly as it was. Comments, blank lines, unknown
// lines, the order of everything and the file's line endings are kept.
//
// Writers of one file are serialised between processes (a FileLock beside it, held from reading
// the file to replacing it), so no process loses another's update. An operation that reads many
// values takes a Snapshot and reads the file once; an operation that writes several entries uses
// an Edit, which applies them all as one replacement.
//
// File names go through ResolvePath(), so "\" works and names inside the machine root and the
// program directory are found without regard to letter case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_lock.h"

namespace platform::profile {

// The value of key in section, at most bufferSize - 1 characters (a bufferSize of 0 gives the
// empty text). A missing file, section or key, or an empty value, gives the default (cut the
// same way).
std::string GetString(std::string_view file, std::string_view section, std::string_view key,
                      std::string_view defaultValue, size_t bufferSize);

// The value read as a number: leading blanks skipped, optional sign, decimal digits up to the
// first non-digit; a value without leading digits is 0; a missing value gives the default.
int GetInt(std::string_view file, std::string_view section, std::string_view key, int defaultValue);

// The key names of a section in file order, as far as they fit a block of blockSize characters
// in which each name is followed by a zero and the list by one more zero. Names that do not fit
// whole are not seen.
std::vector<std::string> KeyNames(std::string_view file, std::string_view section,
                                  size_t blockSize);

// The section names in file order, with the same block rule.
std::vector<std::string> SectionNames(std::string_view file, size_t blockSize);

// Writes key = value in section. No key: deletes the whole section. No value: deletes the key.
// Returns true when the file now says what was asked.
bool WriteString(std::string_view file, std::string_view section,
                 std::optional<std::string_view> key, std::optional<std::string_view> value);

// True when a write to the file could be done now: the file is missing or a readable regular
// file, and its directory takes a new file and the rename over the old one. Nothing is written;
// the file keeps its bytes and its time stamp.
bool CanWrite(std::string_view file);

// The text of one file as it was when it was read, with the same lookups as the functions above.
// A missing or unreadable file reads as empty.
class Snapshot {
 public:
  Snapshot();
  explicit Snapshot(std::string text);
  static Snapshot Read(std::string_view file);
  ~Snapshot();
  Snapshot(Snapshot&&) noexcept;
  Snapshot& operator=(Snapshot&&) noexcept;

  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view defaultValue, size_t bufferSize) const;
  int GetInt(std::string_view section, std::string_view key, int defaultValue) const;
  std::vector<std::string> KeyNames(std::string_view section, size_t blockSize) const;
  std::vector<std::string> SectionNames(size_t blockSize) const;
  // Every entry of the section in file order as (key, value), values read as GetString() reads
  // them (uncut; empty ones included); of duplicate keys only the first. Reads the text once.
  std::vector<std::pair<std::string, std::string>> Entries(std::string_view section) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Several writes to one file applied as one replacement: Begin() takes the file's lock and reads
// it, Write() edits the text in memory (reads through snapshot() see the edits), Commit() replaces
// the file once and lets the lock go. Destroyed without Commit(), nothing is written. A crash at
// any moment leaves the file as it was before Begin() or as Commit() wrote it.
class Edit {
 public:
  Edit() = default;
  ~Edit() = default;
  Edit(const Edit&) = delete;
  Edit& operator=(const Edit&) = delete;

  // False when the file cannot be written: its lock cannot be taken, or it exists but is not a
  // readable regular file.
  bool Begin(std::string_view file);
  // As WriteString(), on the text in memory. False when refused (a name or value the file cannot
  // hold) or when Begin() failed; a refused write changes nothing.
  bool Write(std::string_view section, std::optional<std::string_view> key,
             std::optional<std::string_view> value);
  // Deletes every section of that name and writes it anew with these entries, in this order: as
  // the deletion and one Write() per entry would, in one pass. False when an entry was refused
  // (the others are written) or when Begin() failed.
  bool WriteSection(std::string_view section,
                    const std::vector<std::pair<std::string, std::string>>& entries);
  const Snapshot& snapshot() const { return current_; }
  // Replaces the file when anything changed. False when Begin() failed or the replacement could
  // not be made (the old file is then untouched).
  bool Commit();

 private:
  FileLock lock_;
  bool begun_ = false;
  bool exists_ = false;
  bool changed_ = false;
  std::string path_;  // the file itself, links followed
  // The replaced file's owner and permission bits, which the new file keeps.
  unsigned owner_ = 0, group_ = 0, mode_ = 0;
  Snapshot current_;
};

}  // namespace platform::profile
