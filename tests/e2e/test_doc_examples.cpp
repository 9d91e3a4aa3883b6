// The examples in the documentation are real runs: each example script in docs/*.md and the
// README is run unattended on a fresh machine root, and its output and exit code must be what
// the page shows. With VIDPROBE_UPDATE_DOCS=1 the test writes what the program printed into the
// pages instead (review the change before committing it).
//
// An example is marked in the Markdown source, invisible on the rendered page:
//   <!-- example script NAME -->      followed by the script as an indented block
//   <!-- example output NAME exit N --> followed by the output as an indented block
// and, for an example that needs them, before its script:
//   <!-- example switches NAME WORDS --> the program's switches after the script (/advice)
//   <!-- example modelled NAME -->      the board maker's adapter with modelled timing (a copy of
//                                       TAVO.INI with Mode=modelled, chosen by VIDPROBE_ADAPTER),
//                                       so that measured figures are the same on every run
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/modelled_profile.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// An indented block: the lines after a marker that start with four blanks (blank lines inside
// included), as [begin, end) line numbers.
struct Block {
  size_t begin = 0, end = 0;
  std::string text;  // the lines without their indentation, each ending in "\n"
};

Block BlockAfter(const std::vector<std::string>& lines, size_t marker) {
  Block block;
  size_t i = marker + 1;
  while (i < lines.size() && lines[i].empty()) ++i;
  block.begin = block.end = i;
  for (size_t j = i; j < lines.size(); ++j) {
    if (lines[j].starts_with("    ")) {
      block.end = j + 1;
    } else if (!lines[j].empty()) {
      break;
    }
  }
  for (size_t j = block.begin; j < block.end; ++j)
    block.text += (lines[j].size() >= 4 ? lines[j].substr(4) : "") + "\n";
  return block;
}

struct Example {
  std::string page;
  std::string name;
  size_t outputMarker = 0;
  Block script, output;
  int exitCode = 0;
  std::vector<std::string> switches;
  bool modelled = false;
};

std::vector<Example> ExamplesOf(const std::string& page, const std::vector<std::string>& lines) {
  static const std::regex kScript(R"(<!-- example script (.+) -->)");
  static const std::regex kOutput(R"(<!-- example output (.+) exit (\d+) -->)");
  static const std::regex kSwitches(
      R"(<!-- example switches (\S+(?: \S+)*?) ((?:[/-]\S+ ?)+) -->)");
  static const std::regex kModelled(R"(<!-- example modelled (.+) -->)");
  std::map<std::string, std::vector<std::string>> switches;
  std::set<std::string> modelled;
  std::vector<Example> examples;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch match;
    if (std::regex_match(lines[i], match, kScript)) {
      Example example;
      example.page = page;
      example.name = match[1];
      example.script = BlockAfter(lines, i);
      example.switches = switches[example.name];
      example.modelled = modelled.count(example.name) != 0;
      examples.push_back(example);
    } else if (std::regex_match(lines[i], match, kSwitches)) {
      std::istringstream words(match[2].str());
      for (std::string word; words >> word;) switches[match[1]].push_back(word);
    } else if (std::regex_match(lines[i], match, kModelled)) {
      modelled.insert(match[1]);
    } else if (std::regex_match(lines[i], match, kOutput)) {
      for (Example& example : examples) {
        if (example.name != match[1]) continue;
        example.outputMarker = i;
        example.output = BlockAfter(lines, i);
        example.exitCode = std::stoi(match[2]);
      }
    }
  }
  return examples;
}

std::string ReadPage(const std::string& path) {
  return testsupport::ReadFile(path);
}

TEST(DocExamples, ShowWhatTheProgramPrints) {
  std::vector<std::string> pages = {std::string(VIDPROBE_SOURCE_DIR) + "/README.md"};
  for (const auto& entry : fs::directory_iterator(std::string(VIDPROBE_SOURCE_DIR) + "/docs"))
    if (entry.path().extension() == ".md") pages.push_back(entry.path().string());
  const bool update = getenv("VIDPROBE_UPDATE_DOCS") != nullptr;
  setenv("VIDPROBE_LANG", "en", 1);
  int examples = 0;
  for (const std::string& page : pages) {
    std::vector<std::string> lines = testsupport::SplitLines(ReadPage(page));
    std::vector<Example> found = ExamplesOf(page, lines);
    // Updated from the last example up, so that earlier line numbers stay valid.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
      const Example& example = *it;
      SCOPED_TRACE(page + ": " + example.name);
      ASSERT_GT(example.outputMarker, 0u) << "an example script without its output";
      ++examples;
      testsupport::TempMachineRoot root;
      if (example.modelled) {
        ASSERT_NO_FATAL_FAILURE(testsupport::UseModelledProfile(root, "TAVO"));
      }
      std::vector<std::string> command = {VIDPROBE_COMMAND, "--headless", "--script", "-"};
      command.insert(command.end(), example.switches.begin(), example.switches.end());
      testsupport::ProgramResult result = testsupport::RunProgram(command, example.script.text);
      unsetenv("VIDPROBE_ADAPTER");
      if (update) {
        std::vector<std::string> replacement;
        for (const std::string& line : testsupport::SplitLines(result.out))
          replacement.push_back(line.empty() ? line : "    " + line);
        lines.erase(lines.begin() + example.output.begin, lines.begin() + example.output.end);
        lines.insert(lines.begin() + example.output.begin, replacement.begin(), replacement.end());
        lines[example.outputMarker] = "<!-- example output " + example.name + " exit " +
                                      std::to_string(result.status) + " -->";
        continue;
      }
      EXPECT_EQ(result.out, example.output.text);
      EXPECT_EQ(result.status, example.exitCode) << result.err;
    }
    if (update) {
      std::string text;
      for (const std::string& line : lines) text += line + "\n";
      testsupport::WriteFile(page, text);
    }
  }
  EXPECT_GT(examples, 0) << "no example found in the documentation";
}

}  // namespace
