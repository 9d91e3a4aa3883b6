/*
 * Checks how a command line sets the four switch flags. Going by the cases, a word led by / or -
 * sets the switch whose name it begins, in any case; a word longer than the name, unknown, or not
 * separated by blanks sets nothing. Switches() is shared state, so each case clears it first.
 */
#include <gtest/gtest.h>

#include "app/switches.h"

namespace {

struct Case {
  const char* commandLine;
  common::SwitchFlags expected;
};

TEST(CommandLine, Switches) {
  const Case cases[] = {
      {"/debug", {1, 0, 0, 0}},
      {"-DEBUG", {1, 0, 0, 0}},
      {"/D", {1, 0, 0, 0}},
      {"/de", {1, 0, 0, 0}},
      {"/N", {0, 1, 0, 0}},
      {"-nov", {0, 1, 0, 0}},
      {"/S", {0, 0, 1, 0}},
      {"/Adv", {0, 0, 0, 1}},
      {"/a  /n", {0, 1, 0, 1}},
      {"\t/a\t-d ", {1, 0, 0, 1}},
      {"/debugx", {0, 0, 0, 0}},
      {"/X", {0, 0, 0, 0}},
      {"/", {0, 0, 0, 0}},
      {"- /", {0, 0, 0, 0}},
      {"debug", {0, 0, 0, 0}},
      {"/d/a", {0, 0, 0, 0}},
      {"", {0, 0, 0, 0}},
      {"    ", {0, 0, 0, 0}},
      {"/d /d /DEBUG", {1, 0, 0, 0}},
      {"file.txt /novideomemory /simple", {0, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    // Cleared so a case's flags cannot come from the case before.
    app::Switches() = {};
    app::ParseCommandLine(c.commandLine);
    const common::SwitchFlags& f = app::Switches();
    EXPECT_EQ(f.debug, c.expected.debug) << c.commandLine;
    EXPECT_EQ(f.noVideoMemory, c.expected.noVideoMemory) << c.commandLine;
    EXPECT_EQ(f.simple, c.expected.simple) << c.commandLine;
    EXPECT_EQ(f.advice, c.expected.advice) << c.commandLine;
  }
  app::Switches() = {};
}

TEST(CommandLine, ParseSwitchCountsMatches) {
  app::Switches() = {};
  // An empty word is a prefix of all four names, so it counts 4.
  EXPECT_EQ(app::ParseSwitch(""), 4);
  EXPECT_EQ(app::ParseSwitch("s"), 1);
  EXPECT_EQ(app::ParseSwitch("NOVIDEOMEMORYX"), 0);
  EXPECT_EQ(app::ParseSwitch(std::string(100000, 'd')), 0);
  // A command line of any length and content.
  std::string garbage;
  // 131 is odd, so every 256 steps cover every byte value.
  for (int i = 0; i < 200000; ++i) garbage += static_cast<char>((i * 131) % 256);
  app::ParseCommandLine(garbage + " /s");
  EXPECT_EQ(app::Switches().simple, 1);
  app::Switches() = {};
}

}  // namespace
