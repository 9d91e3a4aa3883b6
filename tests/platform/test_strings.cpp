/*
 * Tests the built-in string tables and their loader. Both shipped languages hold the same ids with
 * non-empty texts, and LoadString cuts each text to fit a caller's buffer. ParseStringTable turns
 * "id<TAB>text" lines with escapes into a map. The current language comes from an override or else
 * from environment variables read on each call, which the LanguageEnvironment fixture saves and
 * restores.
 */
#include "platform/strings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/embedded.h"

namespace {

using platform::resources::CurrentLanguage;
using platform::resources::HasString;
using platform::resources::Language;
using platform::resources::LoadString;
using platform::resources::OverrideLanguage;
using platform::resources::ParseStringTable;

// Large enough that no text checked here is shortened.
constexpr size_t kWhole = 4096;
constexpr Language kBoth[] = {Language::English, Language::German};

std::set<uint16_t> IdsOf(Language language) {
  std::set<uint16_t> ids;
  // The counter is 32-bit because a uint16_t one would wrap from 0xFFFF to 0 and the loop would
  // never end.
  for (uint32_t id = 0; id <= 0xFFFF; ++id) {
    if (HasString(static_cast<uint16_t>(id), language)) ids.insert(static_cast<uint16_t>(id));
  }
  return ids;
}

TEST(StringTables, EnglishAndGermanHoldTheSameIds) {
  std::set<uint16_t> english = IdsOf(Language::English);
  EXPECT_EQ(english, IdsOf(Language::German));
  EXPECT_TRUE(english.contains(138));
  EXPECT_TRUE(english.contains(1404));
}

TEST(StringTables, EveryIdHasTextInBothLanguages) {
  for (Language language : kBoth) {
    for (uint16_t id : IdsOf(language)) {
      EXPECT_FALSE(LoadString(id, kWhole, language).empty()) << id;
    }
  }
}

// Every line of the shipped tables is a comment or a well-formed entry with an id of its own, so
// no text is lost to a typing slip.
TEST(StringTables, ShippedFilesHaveNoMalformedOrRepeatedLines) {
  std::set<std::string> names;
  for (const platform::EmbeddedFile& file : platform::EmbeddedStringTables()) {
    names.insert(std::string(file.name));
    size_t entries = 0;
    // Counts the lines the parser should keep: each non-empty line not starting with '#'. The
    // parser drops malformed lines and repeated ids, so an equal size means every such line was
    // well formed and had its own id.
    std::string_view rest = file.bytes;
    while (!rest.empty()) {
      size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      // On a final line without a newline, find returns npos; the whole remainder is then consumed
      // so the loop ends.
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      if (!line.empty() && line.front() != '#') ++entries;
    }
    EXPECT_EQ(ParseStringTable(file.bytes).size(), entries) << file.name;
  }
  EXPECT_EQ(names, (std::set<std::string>{"en.txt", "de.txt"}));
}

struct QuotedText {
  uint16_t id;
  Language language;
  std::string text;
};

TEST(StringTables, QuotedTextsAreExact) {
  const QuotedText cases[] = {
      {138, Language::English, "Vidprobe"},
      {138, Language::German, "Vidprobe"},
      {171, Language::German, "2"},
      {172, Language::German, "TAVO"},
      {1404, Language::German, "TAVO Vidprobe"},
      {144, Language::English, "Unknown error: 0x%08X."},
      {144, Language::German, "Unbekannter Fehler aufgetreten: 0x%08X."},
      {146, Language::English, "----------- TAVO DirectDraw  and MPEG Testing Utility -----------"},
      {146, Language::German, "----------- TAVO DirectDraw- und MPEG-Test Utility -----------"},
      {147, Language::English, "Screen resolution: %d x %d, color depth: %d bits."},
      {148, Language::English, std::string(62, '-')},
      {149, Language::German, std::string(62, '=')},
      {167, Language::English, "MM.DD.YYYY"},
      {167, Language::German, "DD.MM.YYYY"},
      {1402, Language::English, "VIDPRENG.HLP"},
      {1402, Language::German, "VIDPRDEU.HLP"},
      {139, Language::German, "Alle Dateien|*.*|"},
      {133, Language::English, "Warning: Picture cound not be enlarged."},
      {408, Language::English, "Memory (at address 0x%08lX) is fragmented."},
      {427, Language::English, "    CPU usage for 25 frames/sec.: %s%%, for 30 frames/sec.: %s%%"},
      {1360, Language::English, "Driver Capabilies"},
  };
  for (const QuotedText& c : cases) {
    EXPECT_EQ(LoadString(c.id, kWhole, c.language), c.text) << c.id;
  }
}

TEST(StringTables, DirectDrawMessagesCoverTheirTwoRanges) {
  for (Language language : kBoth) {
    for (uint16_t id = 1100; id <= 1201; ++id) {
      // Ids 1100 to 1160 and 1171 to 1201 have text; the ten ids between them are absent in both
      // languages.
      bool used = id <= 1160 || id >= 1171;
      EXPECT_EQ(HasString(id, language), used) << id;
    }
    // DDERR_OUTOFVIDEOMEMORY is worded like DDERR_OUTOFMEMORY.
    EXPECT_EQ(LoadString(1142, kWhole, language), LoadString(1141, kWhole, language));
  }
}

TEST(StringTables, EscapesAreDecoded) {
  // The escapes in the table must come back as real control characters: CR LF in one text and a
  // lone LF in the other.
  EXPECT_EQ(LoadString(414, kWhole, Language::English),
            "Error opening VxD: TM_VXD.VXD.\r\nFragmentation test of video memory not possible.");
  EXPECT_EQ(LoadString(438, kWhole, Language::English),
            "Your computer configuration will be tested.\nThis may take some minutes.");
}

TEST(StringTables, TextsAreSingleByte) {
  const QuotedText cases[] = {
      {107, Language::German,
       "Hilfe \xF6"
       "ffnen"},
      {101, Language::German,
       "Inf&o \xFC"
       "ber Vidprobe..."},
      {1155, Language::German, "Die angeforderte Breite ist zu gro\xDF."},
      {203, Language::English, "Couldn\xB4t alloc context for Enum"},
  };
  for (const QuotedText& c : cases) {
    EXPECT_EQ(LoadString(c.id, kWhole, c.language), c.text) << c.id;
  }
}

// A buffer of n bytes yields at most n - 1 characters, as if one byte were kept for a terminator:
// 4 gives "Vid" and 9 gives the full 8-character "Vidprobe", while sizes 0 and 1 give nothing. Ids
// without text (1161 in the gap, 0, 65535) come back empty.
TEST(LoadString, KeepsWithinTheBuffer) {
  const struct {
    uint16_t id;
    size_t bufferSize;
    std::string text;
  } cases[] = {
      {138, 0, ""},        {138, 1, ""},         {138, 4, "Vid"},
      {138, 8, "Vidprob"}, {138, 9, "Vidprobe"}, {138, 100, "Vidprobe"},
      {1161, 100, ""},     {0, 100, ""},         {65535, 100, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LoadString(c.id, c.bufferSize, Language::English), c.text)
        << c.id << " in " << c.bufferSize;
  }
}

TEST(ParseStringTable, DecodesEscapesAndKeepsBlanks) {
  const struct {
    std::string line;
    std::string text;
  } cases[] = {
      {"1\ta\\tb", "a\tb"},
      {"1\tline\\r\\nnext\\n", "line\r\nnext\n"},
      {"1\t\\\\r", "\\r"},
      {"1\t  both ends  ", "  both ends  "},
      {"1\tunknown \\q stays", "unknown \\q stays"},
      {"1\tends in \\", "ends in \\"},
      {"1\tsecond\ttab", "second\ttab"},
      {"1\t", ""},
      {"1\tcrlf\r", "crlf"},
      {"1\tGr\xC3\xBC\xC3\x9F"
       "e",
       "Gr\xFC\xDF"
       "e"},
  };
  for (const auto& c : cases) {
    auto table = ParseStringTable(c.line);
    ASSERT_TRUE(table.contains(1)) << c.line;
    EXPECT_EQ(table[1], c.text) << c.line;
  }
}

// The UTF-8 byte-order mark at the start is skipped, so the first line is still a comment. An id
// must start the line, be digits only, fit in 16 bits and be followed by a tab. For a repeated id
// the first text wins, and the last line needs no newline.
TEST(ParseStringTable, SkipsCommentsAndMalformedLines) {
  const std::string file =
      "\xEF\xBB\xBF# comment\n"
      "\n"
      "0\tzero\n"
      "#5\tcommented out\n"
      "abc\tnot a number\n"
      "70000\ttoo large\n"
      "-1\tsigned\n"
      " 3\tblank before the id\n"
      "4 no tab\n"
      "\tno id\n"
      "123456\ttoo many digits\n"
      "7\tfirst\n"
      "7\tsecond\n"
      "65535\tlast";
  std::map<uint16_t, std::string> expected = {{0, "zero"}, {7, "first"}, {65535, "last"}};
  EXPECT_EQ(ParseStringTable(file), expected);
  EXPECT_TRUE(ParseStringTable("").empty());
}

// Sets the language variables for one test and puts the previous values back afterwards.
class LanguageEnvironment : public ::testing::Test {
 protected:
  // The variables the language choice reads, in the order the fixture saves and restores them.
  static constexpr const char* kNames[] = {"VIDPROBE_LANG", "LC_ALL", "LC_MESSAGES", "LANG"};

  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // An unset variable is saved as nullopt so TearDown unsets it again instead of leaving it
      // set to an empty string.
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    // The override is cleared first so a test that sets one leaves no language forced for the
    // next.
    OverrideLanguage(std::nullopt);
    for (size_t i = 0; i < saved_.size(); ++i) Set(kNames[i], saved_[i]);
  }
  static void Set(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

 private:
  std::vector<std::optional<std::string>> saved_;
};

// VIDPROBE_LANG wins when it is "de" or "en"; any other value, empty included, falls through to
// LC_ALL, then LC_MESSAGES, then LANG, skipping empty ones. The first of those that is set
// decides: a "de" prefix gives German and anything else, "C" included, gives English. With nothing
// set the result is English.
TEST_F(LanguageEnvironment, ChoosesFromTheVariables) {
  using V = std::optional<std::string>;
  const struct {
    V vidprobe, lcAll, lcMessages, lang;
    Language expected;
  } cases[] = {
      {{}, {}, {}, {}, Language::English},
      {{}, {}, {}, "de_DE.UTF-8", Language::German},
      {{}, {}, {}, "en_GB.UTF-8", Language::English},
      {{}, "en_US.UTF-8", {}, "de_DE.UTF-8", Language::English},
      {{}, "", "de_AT", "en_US", Language::German},
      {{}, "C", {}, "de_DE", Language::English},
      {{}, {}, "", "de", Language::German},
      {"de", "en_US.UTF-8", {}, {}, Language::German},
      {"en", {}, {}, "de_DE.UTF-8", Language::English},
      {"fr", {}, {}, "de_DE.UTF-8", Language::German},
      {"", {}, {}, "de_CH", Language::German},
  };
  for (const auto& c : cases) {
    Set("VIDPROBE_LANG", c.vidprobe);
    Set("LC_ALL", c.lcAll);
    Set("LC_MESSAGES", c.lcMessages);
    Set("LANG", c.lang);
    EXPECT_EQ(CurrentLanguage(), c.expected)
        << c.vidprobe.value_or("-") << " " << c.lcAll.value_or("-") << " "
        << c.lcMessages.value_or("-") << " " << c.lang.value_or("-");
  }
}

TEST_F(LanguageEnvironment, LoadStringUsesTheCurrentLanguage) {
  // Without a language argument, LoadString follows the variable as it changes between calls.
  Set("VIDPROBE_LANG", "de");
  EXPECT_EQ(LoadString(1402, 80), "VIDPRDEU.HLP");
  Set("VIDPROBE_LANG", "en");
  EXPECT_EQ(LoadString(1402, 80), "VIDPRENG.HLP");
}

TEST_F(LanguageEnvironment, OverrideWinsUntilReset) {
  Set("VIDPROBE_LANG", "en");
  // The override beats VIDPROBE_LANG; clearing it returns to the environment's choice.
  OverrideLanguage(Language::German);
  EXPECT_EQ(CurrentLanguage(), Language::German);
  EXPECT_EQ(LoadString(167, 80), "DD.MM.YYYY");
  OverrideLanguage(std::nullopt);
  EXPECT_EQ(CurrentLanguage(), Language::English);
}

}  // namespace
