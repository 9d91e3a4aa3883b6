/*
 * Checks the string list in both modes: a sorted list places each added text by case-insensitive
 * order, an unsorted one appends or inserts at an index, FindExact compares whole texts without
 * case starting after a given item, and the selection index moves with its item.
 */
#include <gtest/gtest.h>

#include "platform/string_list.h"

namespace {

using platform::StringList;

// Returns a copy of the items so each test can compare them with a vector literal.
std::vector<std::string> Items(const StringList& list) {
  return list.Items();
}

TEST(StringList, SortedListKeepsAlphabeticalOrderIgnoringCase) {
  StringList list(true);
  for (const char* text : {"YUY2 overlay", "rgb 5-6-5", "Palette 8", "RGB 5-6-5", "apple"})
    list.Add(text);
  // Equal texts (without regard to case) keep the order they were added in.
  EXPECT_EQ(Items(list), (std::vector<std::string>{"apple", "Palette 8", "rgb 5-6-5", "RGB 5-6-5",
                                                   "YUY2 overlay"}));
}

TEST(StringList, UnsortedListAppendsAndInsertsWhereTold) {
  StringList list;
  list.Add("b");
  list.Add("a");
  // Index 1 puts "c" before "a"; kNone appends and returns the new last index, 3; index 9 is past
  // the end, so nothing is added and kNone comes back.
  EXPECT_EQ(list.Insert(1, "c"), 1);
  EXPECT_EQ(list.Insert(StringList::kNone, "d"), 3);
  EXPECT_EQ(list.Insert(9, "x"), StringList::kNone);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"b", "c", "a", "d"}));
}

TEST(StringList, FindExactIgnoresCaseMatchesWholeTextAndWraps) {
  StringList list;
  for (const char* text : {"640 x 480", "800 x 600", "640 X 480", "640 x 4800"}) list.Add(text);
  EXPECT_EQ(list.FindExact("640 x 480"), 0);
  EXPECT_EQ(list.FindExact("640 x 480", 0), 2);  // searches after the start item
  EXPECT_EQ(list.FindExact("640 x 480", 2), 0);  // and wraps around
  EXPECT_EQ(list.FindExact("640 x 48"), StringList::kNone);
  EXPECT_EQ(StringList().FindExact("a"), StringList::kNone);
}

TEST(StringList, SelectionFollowsItsItem) {
  StringList list;
  for (const char* text : {"a", "b", "c"}) list.Add(text);
  EXPECT_EQ(list.Selection(), StringList::kNone);
  ASSERT_TRUE(list.Select(1));
  // Inserting at 0 shifts the selection from 1 to 2 so it still names "b"; removing index 0 shifts
  // it back.
  list.Insert(0, "z");
  EXPECT_EQ(list.At(list.Selection()), "b");
  list.Remove(0);
  EXPECT_EQ(list.At(list.Selection()), "b");
  list.Remove(list.Selection());
  EXPECT_EQ(list.Selection(), StringList::kNone);
  EXPECT_FALSE(list.Select(5));
  EXPECT_FALSE(list.Remove(-2));
  list.Select(0);
  list.Clear();
  EXPECT_EQ(list.Selection(), StringList::kNone);
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
