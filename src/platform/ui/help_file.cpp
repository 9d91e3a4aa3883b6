/*
 * Parses the help-file text format into a HelpFile of numbered topics and finds topics by context
 * number. ParseHelpFile reads the text one line at a time. The first line must be the magic line.
 * Header lines (TITLE, CONTENTS, blank and '#' lines) may follow up to the first TOPIC line; after
 * that, each line that is not a TOPIC line is added to the body of the latest topic. The parse
 * stops at the first problem and reports its line number, while checks that need the whole file
 * report "end of file". LoadHelpFile only reads the file and passes its text on.
 */
#include "platform/ui/help_file.h"

#include <charconv>
#include <set>

#include "platform/files.h"

namespace ui {
namespace {

// Skipped when it opens the text, so a UTF-8 file saved with a byte order mark still has its magic
// line first.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kMagic = "VIDPROBE-HELP 1";

// Strips only spaces and tabs from both ends; other whitespace stays.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Splits "WORD rest" into the word and the trimmed rest.
std::pair<std::string_view, std::string_view> SplitWord(std::string_view line) {
  line = Trim(line);
  // Example: "TOPIC  12 Intro" gives "TOPIC" and "12 Intro"; a line of one word gives that word
  // and an empty rest.
  size_t end = line.find_first_of(" \t");
  if (end == std::string_view::npos) return {line, {}};
  return {line.substr(0, end), Trim(line.substr(end))};
}

// A context number: decimal, or hexadecimal after "0x".
std::optional<uint32_t> ParseContext(std::string_view text) {
  int base = 10;
  // The size test needs a digit after the prefix: "0x1F" is read as 31, while "0x" alone stays
  // decimal and fails on the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Rejects trailing characters such as "12a", a sign, and values too large for 32 bits, which
  // from_chars reports as out of range.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Drops the empty lines at both ends of a topic's body.
std::string TrimBody(const std::string& body) {
  size_t first = 0;
  // Skips whole lines holding only spaces and tabs; stops at the first line with text, or at a
  // last line without a newline.
  while (first < body.size()) {
    size_t end = body.find('\n', first);
    if (end == std::string::npos ||
        !Trim(std::string_view(body).substr(first, end - first)).empty())
      break;
    first = end + 1;
  }
  std::string_view rest = std::string_view(body).substr(first);
  // Example: "\n  \n<p>a</p>  \n\n" loses its two leading lines here and its trailing blanks
  // below, becoming "<p>a</p>".
  while (!rest.empty() && (rest.back() == '\n' || rest.back() == ' ' || rest.back() == '\t'))
    rest.remove_suffix(1);
  return std::string(rest);
}

}  // namespace

// A linear search in file order; the parser rejects repeated context numbers, so at most one topic
// of a parsed file matches.
const HelpTopic* HelpFile::Find(uint32_t context) const {
  for (const HelpTopic& topic : topics) {
    if (topic.context == context) return &topic;
  }
  return nullptr;
}

std::optional<HelpFile> ParseHelpFile(std::string_view text, std::string* error) {
  // Writes the message only when the caller asked for one, and returns nullopt so each check can
  // end the parse in one statement.
  auto fail = [error](size_t line, const std::string& what) {
    if (error != nullptr) *error = "line " + std::to_string(line) + ": " + what;
    return std::nullopt;
  };
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  HelpFile file;
  std::optional<uint32_t> contents;
  size_t contentsLine = 0;
  bool haveTitle = false;
  std::set<uint32_t> seen;
  size_t lineNumber = 0;
  while (!text.empty() || lineNumber == 0) {
    ++lineNumber;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Drops the line and its newline; a last line without a newline takes the rest of the text and
    // ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Accepts CR LF line ends as well as LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find('\0') != std::string_view::npos) return fail(lineNumber, "NUL byte");

    if (lineNumber == 1) {
      if (Trim(line) != kMagic) {
        return fail(lineNumber,
                    "not a help file (the first line must be \"" + std::string(kMagic) + "\")");
      }
      continue;
    }
    // SplitWord trims, so a keyword may be indented; a body line whose first word is TOPIC
    // therefore starts a new topic.
    auto [word, rest] = SplitWord(line);
    if (word == "TOPIC") {
      auto [number, title] = SplitWord(rest);
      std::optional<uint32_t> context = ParseContext(number);
      if (!context) return fail(lineNumber, "the topic's context number is missing or malformed");
      if (title.empty()) return fail(lineNumber, "the topic has no title");
      // The set catches a repeated context anywhere in the file, e.g. TOPIC 0x10 after TOPIC 16.
      if (!seen.insert(*context).second) {
        return fail(lineNumber, "context " + std::to_string(*context) + " appears twice");
      }
      file.topics.push_back({*context, std::string(title), {}});
      continue;
    }
    // Inside a topic each line is kept untrimmed, blank and '#' lines included.
    if (!file.topics.empty()) {
      file.topics.back().body.append(line).push_back('\n');
      continue;
    }
    // The header, before the first topic.
    if (word.empty() || word.front() == '#') continue;
    if (word == "TITLE") {
      if (haveTitle) return fail(lineNumber, "TITLE appears twice");
      if (rest.empty()) return fail(lineNumber, "the title is empty");
      file.title = std::string(rest);
      haveTitle = true;
    } else if (word == "CONTENTS") {
      if (contents) return fail(lineNumber, "CONTENTS appears twice");
      contents = ParseContext(rest);
      if (!contents) return fail(lineNumber, "the contents' context number is malformed");
      contentsLine = lineNumber;
    } else {
      return fail(lineNumber, "unknown header line \"" + std::string(word) + "\"");
    }
  }
  auto failAtEnd = [error](const std::string& what) {
    if (error != nullptr) *error = "end of file: " + what;
    return std::nullopt;
  };
  if (!haveTitle) return failAtEnd("the file has no TITLE");
  if (file.topics.empty()) return failAtEnd("the file has no topic");
  // Without a CONTENTS line the first topic is the contents topic.
  file.contents = contents.value_or(file.topics.front().context);
  // Only a CONTENTS line can name a missing topic, so contentsLine points at that line.
  if (file.Contents() == nullptr) return fail(contentsLine, "the contents topic does not exist");
  // Bodies are trimmed only after the loop, since a body grows until the next TOPIC line.
  for (HelpTopic& topic : file.topics) topic.body = TrimBody(topic.body);
  return file;
}

std::optional<HelpFile> LoadHelpFile(std::string_view path, std::string* error) {
  std::string text;
  // Read and parse failures both give nullopt; only the message in *error tells them apart.
  if (!platform::files::ReadWholeFile(path, &text)) {
    if (error != nullptr) *error = "cannot read " + std::string(path);
    return std::nullopt;
  }
  return ParseHelpFile(text, error);
}

}  // namespace ui
