// An ordered list of strings with a list box's behaviour: sorted lists keep their items in
// alphabetical order without regard to letter case, the exact search ignores letter case, and
// one item may be selected.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class StringList {
 public:
  static constexpr int kNone = -1;

  explicit StringList(bool sorted = false) : sorted_(sorted) {}

  bool sorted() const { return sorted_; }
  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& At(int index) const { return items_.at(static_cast<size_t>(index)); }
  const std::vector<std::string>& Items() const { return items_; }

  // Sorted list: inserts at the item's alphabetical place (after equal items). Unsorted list:
  // appends. Returns the new item's index.
  int Add(std::string text);
  // Inserts before index (kNone or Count() appends), whether sorted or not, as a list box does.
  // Returns the new index, or kNone when index is out of range.
  int Insert(int index, std::string text);
  // Removes the item; false when index is out of range.
  bool Remove(int index);
  void Clear();

  // The first item after start (kNone: from the first item) whose whole text equals text without
  // regard to letter case, searching on from the start when the end is reached; kNone if none.
  int FindExact(std::string_view text, int start = kNone) const;

  int Selection() const { return selection_; }
  // Selects index (kNone clears the selection); false when index is out of range.
  bool Select(int index);

 private:
  bool sorted_;
  std::vector<std::string> items_;
  int selection_ = kNone;
};

}  // namespace platform
