/*
 * Keeps a vector of strings and one selected index the way a list box does. Add finds a sorted
 * list's alphabetical slot and hands the text to Insert. Insert and Remove shift the selection so
 * it stays on the same item. FindExact compares whole texts with EqualsIgnoreCase and searches
 * round from just after a start index.
 */
#include "platform/string_list.h"

#include <cctype>

#include "platform/paths.h"

namespace platform {
namespace {

// Alphabetical order without regard to letter case, as a sorted list box keeps it.
int CompareIgnoreCase(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int x = std::tolower(static_cast<unsigned char>(a[i]));
    int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // When one text is a prefix of the other, the shorter sorts first: "ab" comes before "ABC".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

int StringList::Add(std::string text) {
  if (!sorted_) return Insert(kNone, std::move(text));
  int index = 0;
  // The <= 0 walks past equal items so the new text lands after them: adding "b" to "a", "B", "c"
  // stops at "c" and inserts at 2.
  while (index < Count() && CompareIgnoreCase(items_[static_cast<size_t>(index)], text) <= 0)
    ++index;
  return Insert(index, std::move(text));
}

int StringList::Insert(int index, std::string text) {
  if (index == kNone) index = Count();
  if (index < 0 || index > Count()) return kNone;
  items_.insert(items_.begin() + index, std::move(text));
  // With selection 2, an insert at 2 moves the selected item to 3, so the selection follows it.
  if (selection_ != kNone && selection_ >= index) ++selection_;
  return index;
}

bool StringList::Remove(int index) {
  if (index < 0 || index >= Count()) return false;
  items_.erase(items_.begin() + index);
  // Removing the selected item itself clears the selection rather than moving it to a neighbour.
  if (selection_ == index) {
    selection_ = kNone;
  } else if (selection_ > index) {
    --selection_;
  }
  return true;
}

void StringList::Clear() {
  items_.clear();
  selection_ = kNone;
}

int StringList::FindExact(std::string_view text, int start) const {
  int count = Count();
  if (count == 0) return kNone;
  // A start in range begins just after it and wraps round: with 3 items and start 2 the search
  // runs 0, 1, 2. kNone or any other out-of-range start begins at 0.
  int first = (start < 0 || start >= count) ? 0 : start + 1;
  for (int k = 0; k < count; ++k) {
    int index = (first + k) % count;
    if (EqualsIgnoreCase(items_[static_cast<size_t>(index)], text)) return index;
  }
  return kNone;
}

bool StringList::Select(int index) {
  if (index == kNone) {
    selection_ = kNone;
    return true;
  }
  if (index < 0 || index >= Count()) return false;
  selection_ = index;
  return true;
}

}  // namespace platform
