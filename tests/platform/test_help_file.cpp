/*
 * Checks the shipped help files and the help-file parser. The first test loads the English and the
 * German file from the source tree and requires exactly one topic per dialog context plus the
 * contents topic. It also checks that the contents topic links to each dialog, that each quoted
 * report line appears in its topic, that every link resolves, and that the installed copy matches.
 * The parser tests feed literal texts to ParseHelpFile and pin the parsed fields, or the exact
 * error text with its line number for each malformed input.
 */
#include "platform/ui/help_file.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/encoding.h"
#include "platform/strings.h"

namespace {

using platform::resources::Language;

// The help contexts of the dialogs: main, DirectDraw, MPEG, Benchmark, Options.
constexpr uint32_t kDialogContexts[] = {5376, 4608, 4864, 4096, 5120};

// Report lines that each topic explains, by string id.
constexpr std::pair<uint32_t, uint16_t> kQuotedMessages[] = {
    {5376, 410},  // the engine start failure
    {4608, 170}, {4608, 168}, {4608, 169}, {4608, 161}, {4608, 164}, {4608, 166}, {4608, 155},
    {4608, 157}, {4096, 434}, {4096, 431}, {4096, 433}, {4096, 441}, {4096, 442}, {4096, 411},
    {4096, 403}, {4864, 416}, {4864, 420}, {4864, 428}, {4864, 439}, {4864, 401},
};

// The file name is string resource 1402 in the given language; the end of the first test pins it
// to VIDPRENG.HLP and VIDPRDEU.HLP.
std::string HelpFileName(Language language) {
  return platform::resources::LoadString(1402, 64, language);
}

TEST(HelpFiles, EachLanguageHasATopicForEveryDialog) {
  for (Language language : {Language::English, Language::German}) {
    const std::string name = HelpFileName(language);
    // Failures carry the help file's name, so the two languages can be told apart.
    SCOPED_TRACE(name);
    std::string error;
    std::optional<ui::HelpFile> help =
        ui::LoadHelpFile(std::string(VIDPROBE_SOURCE_DIR) + "/res/help/" + name, &error);
    ASSERT_TRUE(help) << error;
    EXPECT_FALSE(help->title.empty());
    const ui::HelpTopic* contents = help->Contents();
    ASSERT_NE(contents, nullptr);
    // A set makes the comparison below ignore topic order; a repeated context is already refused
    // by the parser, as RejectsMalformedFiles shows.
    std::set<uint32_t> contexts;
    for (const ui::HelpTopic& topic : help->topics) contexts.insert(topic.context);
    std::set<uint32_t> expected(std::begin(kDialogContexts), std::end(kDialogContexts));
    // The contents topic may have a context of its own, so it joins the expected set; any extra
    // topic or missing dialog topic makes the sets differ.
    expected.insert(help->contents);
    EXPECT_EQ(contexts, expected);
    for (uint32_t context : kDialogContexts) {
      const ui::HelpTopic* topic = help->Find(context);
      ASSERT_NE(topic, nullptr) << context;
      EXPECT_FALSE(topic->title.empty()) << context;
      // The contents body must hold a literal link such as href="context:4608" for each dialog.
      EXPECT_NE(contents->body.find("href=\"context:" + std::to_string(context) + "\""),
                std::string::npos)
          << context;
    }
    // The topics quote the report lines as the program writes them in this language.
    for (const auto& [context, id] : kQuotedMessages) {
      // The report line is loaded in the same language as the help file and passed through
      // AnsiToUtf8 before it is searched for in the topic body.
      std::string quoted = platform::AnsiToUtf8(platform::resources::LoadString(id, 256, language));
      while (!quoted.empty() && quoted.back() == ' ') quoted.pop_back();
      ASSERT_FALSE(quoted.empty()) << id;
      const ui::HelpTopic* topic = help->Find(context);
      ASSERT_NE(topic, nullptr);
      EXPECT_NE(topic->body.find(quoted), std::string::npos) << context << " quotes " << quoted;
    }
    // Every link leads to a topic of the file.
    const std::string link = "href=\"context:";
    for (const ui::HelpTopic& topic : help->topics) {
      // Each search starts one past the previous hit, so every occurrence of the link prefix in a
      // body is visited once.
      for (size_t at = topic.body.find(link); at != std::string::npos;
           at = topic.body.find(link, at + 1)) {
        // std::stoul reads the digits right after the prefix and stops at the closing quote; for
        // href="context:4096" the target is 4096.
        const uint32_t target = std::stoul(topic.body.substr(at + link.size()));
        EXPECT_NE(help->Find(target), nullptr) << topic.context << " links to " << target;
      }
    }
    // The build puts the same file beside the program.
    std::optional<ui::HelpFile> installed =
        ui::LoadHelpFile(std::string(VIDPROBE_PROGRAM_DIR) + "/" + name, &error);
    ASSERT_TRUE(installed) << error;
    // Only the main dialog's topic, 5376, is compared between the source file and the copy beside
    // the program.
    EXPECT_EQ(installed->Find(5376)->body, help->Find(5376)->body);
  }
  EXPECT_EQ(HelpFileName(Language::English), "VIDPRENG.HLP");
  EXPECT_EQ(HelpFileName(Language::German), "VIDPRDEU.HLP");
}

TEST(ParseHelpFile, ReadsHeaderAndTopics) {
  std::string error;
  // The text starts with a UTF-8 byte order mark and mixes CRLF and LF endings. The expectations
  // show that the mark and the comment line are skipped, titles are trimmed, and 0x10 reads as 16.
  // They also show that a body keeps its inner lines and indentation joined by LF, while blank
  // lines at its start and end are dropped.
  std::optional<ui::HelpFile> help = ui::ParseHelpFile(
      "\xEF\xBB\xBFVIDPROBE-HELP 1\r\n"
      "# comment\r\n"
      "TITLE  Some help \r\n"
      "CONTENTS 0x10\r\n"
      "TOPIC 7 First topic\r\n"
      "\r\n"
      "<p>one</p>\r\n"
      "  <p>two</p>\r\n"
      "\r\n"
      "TOPIC 0x10   Contents  \n"
      "<a href=\"context:7\">First</a>\n",
      &error);
  ASSERT_TRUE(help) << error;
  EXPECT_EQ(help->title, "Some help");
  EXPECT_EQ(help->contents, 16u);
  ASSERT_EQ(help->topics.size(), 2u);
  EXPECT_EQ(help->topics[0].context, 7u);
  EXPECT_EQ(help->topics[0].title, "First topic");
  EXPECT_EQ(help->topics[0].body, "<p>one</p>\n  <p>two</p>");
  EXPECT_EQ(help->Contents(), &help->topics[1]);
  EXPECT_EQ(help->topics[1].body, "<a href=\"context:7\">First</a>");
  EXPECT_EQ(help->Find(8), nullptr);

  // Without CONTENTS the first topic is the contents.
  help = ui::ParseHelpFile("VIDPROBE-HELP 1\nTITLE t\nTOPIC 3 a\nTOPIC 4 b\n", &error);
  ASSERT_TRUE(help) << error;
  EXPECT_EQ(help->contents, 3u);
}

TEST(ParseHelpFile, RejectsMalformedFiles) {
  const std::string head = "VIDPROBE-HELP 1\nTITLE t\n";  // lines 1-2
  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"", "line 1: not a help file (the first line must be \"VIDPROBE-HELP 1\")"},
      {"VIDPROBE-HELP 2\n", "line 1: not a help file (the first line must be \"VIDPROBE-HELP 1\")"},
      {"VIDPROBE-HELP 1\nTOPIC 1 a\n", "end of file: the file has no TITLE"},
      {head, "end of file: the file has no topic"},
      {head + "TITLE u\n", "line 3: TITLE appears twice"},
      {"VIDPROBE-HELP 1\nTITLE\n", "line 2: the title is empty"},
      {head + "AUTHOR me\n", "line 3: unknown header line \"AUTHOR\""},
      {head + "TOPIC x1 a\n", "line 3: the topic's context number is missing or malformed"},
      {head + "TOPIC 4294967296 a\n", "line 3: the topic's context number is missing or malformed"},
      {head + "TOPIC 0x a\n", "line 3: the topic's context number is missing or malformed"},
      {head + "TOPIC 5\n", "line 3: the topic has no title"},
      {head + "TOPIC 5 a\nbody\nTOPIC 0x5 b\n", "line 5: context 5 appears twice"},
      {head + "CONTENTS 9\nTOPIC 5 a\n", "line 3: the contents topic does not exist"},
      {head + "CONTENTS nine\n", "line 3: the contents' context number is malformed"},
      {head + std::string("TOPIC 5 a\nx\0y\n", 14), "line 4: NUL byte"},
  };
  for (const Case& c : cases) {
    std::string error;
    // Each malformed text must give no result, and the error must match word for word.
    EXPECT_FALSE(ui::ParseHelpFile(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  // A path that does not exist gives no help file.
  EXPECT_FALSE(ui::LoadHelpFile("/nonexistent/VIDPRENG.HLP"));
}

}  // namespace
