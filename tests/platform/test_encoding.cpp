/*
 * Tests the text helpers: conversion between UTF-8 and the single-byte ANSI code page in both
 * directions, with "?" for characters the code page lacks and for bytes that are not valid UTF-8;
 * parsing a leading integer; and cutting a string to fit a buffer.
 */
#include <gtest/gtest.h>

#include "platform/encoding.h"
#include "platform/text.h"

namespace {

TEST(Encoding, RoundTripsTheCodePage) {
  EXPECT_EQ(platform::Utf8ToAnsi("Gr\xC3\xB6\xC3\x9F"
                                 "e \xE2\x82\xAC"),
            "Gr\xF6\xDF"
            "e \x80");
  EXPECT_EQ(platform::AnsiToUtf8("\xFC\x80\x96"), "\xC3\xBC\xE2\x82\xAC\xE2\x80\x93");
  std::string all;
  // Every nonzero byte value must come back unchanged through UTF-8.
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(platform::Utf8ToAnsi(platform::AnsiToUtf8(all)), all);
}

TEST(Encoding, UnmappableAndInvalidBecomeQuestionMarks) {
  EXPECT_EQ(platform::Utf8ToAnsi("\xE4\xB8\xAD"), "?");  // a character the code page lacks
  EXPECT_EQ(platform::Utf8ToAnsi("a\xC3"), "a?");        // cut sequence
  EXPECT_EQ(platform::Utf8ToAnsi("\xFF\xC3\x28"),
            "?"
            "?(");  // invalid bytes
}

TEST(ParseLeadingInt, Cases) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // Out-of-range values saturate at the int32 limits instead of wrapping, and a sign not followed
  // directly by a digit gives 0.
  const Case cases[] = {
      {"640", 640},
      {"  \t42abc", 42},
      {"-7", -7},
      {"+12", 12},
      {"007", 7},
      {"abc", 0},
      {"", 0},
      {"- 5", 0},
      {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1},
      {"2147483648", 2147483647},
      {"-2147483648", -2147483647 - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ParseLeadingInt(c.text), c.value) << c.text;
}

TEST(FitToBuffer, CutsToOneLessThanTheBuffer) {
  // A buffer of n bytes keeps n-1 characters, so "abcdef" into 4 gives "abc".
  EXPECT_EQ(platform::FitToBuffer("abcdef", 4), "abc");
  EXPECT_EQ(platform::FitToBuffer("abc", 4), "abc");
  EXPECT_EQ(platform::FitToBuffer("abc", 0), "");
}

}  // namespace
