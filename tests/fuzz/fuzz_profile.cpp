// Fuzz target for the INI engine. Input: three selector bytes, then the bytes of an INI file.
//   byte 0: the edit (0 set a value, 1 delete a key, 2 delete a section) and a block size for
//           the listing check (byte 0 / 3)
//   byte 1: the section, chosen from the file's sections and two new names
//   byte 2: the key, chosen from that section's keys and two new names
// Everything a reader sees before the edit is taken down; after the edit the edited entry must
// read as asked, every other entry must read as before, no entry may appear from nowhere, and the
// same edit again must find nothing to change. Rewriting the section in one pass must give the
// text that deleting it and writing each entry in turn gives.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/profile_parser.h"

namespace detail = platform::profile::detail;

namespace {

void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "INI engine invariant broken: %s\n", what);
    std::abort();
  }
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

struct Entry {
  std::string section;
  std::string key;
  std::string value;
};

std::vector<Entry> Snapshot(std::string_view text) {
  std::vector<Entry> entries;
  for (const std::string& section : detail::SectionNames(text, SIZE_MAX)) {
    Check(!section.empty() && section.find('\0') == std::string::npos, "section name");
    for (const std::string& key : detail::KeyNames(text, section, SIZE_MAX)) {
      std::optional<std::string_view> value = detail::FindValue(text, section, key);
      Check(value.has_value(), "a listed key has a value");
      entries.push_back({section, key, std::string(*value)});
    }
  }
  return entries;
}

// The listing under a block limit is the longest prefix of the full listing that fits.
void CheckBlock(std::string_view text, const std::string& section, size_t blockSize) {
  std::vector<std::string> all = detail::KeyNames(text, section, SIZE_MAX);
  std::vector<std::string> seen = detail::KeyNames(text, section, blockSize);
  Check(seen.size() <= all.size(), "block listing longer than the full one");
  size_t used = 1;
  for (size_t i = 0; i < seen.size(); ++i) {
    Check(seen[i] == all[i], "block listing is a prefix");
    used += seen[i].size() + 1;
  }
  Check(seen.empty() || used <= blockSize, "block listing fits");
  if (seen.size() < all.size()) {
    Check(used + all[seen.size()].size() + 1 > blockSize, "the next name would not fit");
  }
}

std::optional<std::string_view> Lookup(const std::vector<Entry>& entries, std::string_view section,
                                       std::string_view key) {
  for (const Entry& e : entries) {
    if (SameName(e.section, section) && SameName(e.key, key)) return e.value;
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int op = data[0] % 3;
  std::string_view text(reinterpret_cast<const char*>(data) + 3, size - 3);

  std::vector<Entry> before = Snapshot(text);
  std::vector<std::string> sections = detail::SectionNames(text, SIZE_MAX);
  sections.insert(sections.end(), {"Fuzz Section", "a"});
  const std::string section = sections[data[1] % sections.size()];
  std::vector<std::string> keys = detail::KeyNames(text, section, SIZE_MAX);
  keys.insert(keys.end(), {"NEWKEY", "k"});
  const std::string key = keys[data[2] % keys.size()];
  CheckBlock(text, section, data[0] / 3);

  std::vector<std::pair<std::string, std::string>> entries;
  for (size_t i = keys.size(); i-- > 0;) entries.emplace_back(keys[i], "v" + std::to_string(i % 3));
  std::string sequential(text);
  size_t sequentialRefused = 0;
  std::string step;
  if (detail::Edit(sequential, section, std::nullopt, std::nullopt, &step) ==
      detail::EditResult::Changed)
    sequential = step;
  for (const auto& [entryKey, entryValue] : entries) {
    detail::EditResult one = detail::Edit(sequential, section, entryKey, entryValue, &step);
    if (one == detail::EditResult::Changed) sequential = step;
    if (one == detail::EditResult::Refused) ++sequentialRefused;
  }
  std::string replaced;
  size_t refused = 0;
  detail::EditResult whole = detail::ReplaceSection(text, section, entries, &replaced, &refused);
  Check((whole == detail::EditResult::Changed ? replaced : std::string(text)) == sequential,
        "a section rewritten in one pass as by one write per entry");
  Check((whole == detail::EditResult::Changed) == (sequential != text), "rewriting changes text");
  Check(refused == sequentialRefused, "the same entries refused");

  const std::string_view value = "fuzzed value";
  std::optional<std::string_view> editKey;
  std::optional<std::string_view> editValue;
  if (op <= 1) editKey = key;
  if (op == 0) editValue = value;

  std::string out;
  detail::EditResult result = detail::Edit(text, section, editKey, editValue, &out);
  if (result == detail::EditResult::Refused) {
    // Only names that a line cannot hold are refused; listed names may hold a stray CR.
    Check(
        op == 0 && (section.find('\r') != std::string::npos || key.find('\r') != std::string::npos),
        "refused a writable name");
    return 0;
  }
  std::string_view after = result == detail::EditResult::Changed ? std::string_view(out) : text;
  std::vector<Entry> now = Snapshot(after);

  auto concerned = [&](const Entry& e) {
    return SameName(e.section, section) && (op == 2 || SameName(e.key, key));
  };
  for (const Entry& e : before) {
    if (concerned(e)) continue;
    std::optional<std::string_view> v = Lookup(now, e.section, e.key);
    Check(v && *v == e.value, "an entry the edit did not concern changed");
  }
  for (const Entry& e : now) {
    if (!concerned(e)) Check(Lookup(before, e.section, e.key).has_value(), "an entry appeared");
  }
  switch (op) {
    case 0:
      Check(detail::FindValue(after, section, key) == value, "the written value reads back");
      break;
    case 1:
      Check(!detail::FindValue(after, section, key), "the deleted key is gone");
      break;
    case 2:
      for (const std::string& s : detail::SectionNames(after, SIZE_MAX)) {
        Check(!SameName(s, section), "the deleted section is gone");
      }
      break;
  }
  std::string again;
  Check(detail::Edit(after, section, editKey, editValue, &again) == detail::EditResult::Unchanged,
        "the same edit twice changes nothing the second time");
  return 0;
}
