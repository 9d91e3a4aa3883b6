/*
 * Parses a test script, one action per line, into Action records. ParseScript splits the text into
 * lines, skips blank lines and "#" comments, and takes the first word as the verb. The rest of the
 * line goes to a LineParser, which reads it through a LineReader word by word or as raw text. The
 * first bad line stops parsing with its number and a message, and no actions are returned. The
 * name tables are matched case-insensitively; KeyCode, BoxButton and PromptName are used both here
 * and on their own, and the Name functions map codes back.
 */
#include "platform/ui/script.h"

#include <charconv>
#include <limits>

#include "platform/message_box.h"

namespace ui::script {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

char Lower(char c) {
  // Only ASCII letters are folded; every other byte, including those above 0x7F, must match
  // exactly.
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Shown in messages: a word of the script, cut short and with control bytes made visible.
std::string Quote(std::string_view word) {
  // Only the first 40 bytes are shown, followed by "..." when the word is longer. A tab inside
  // "a<tab>b" shows as 'a\x09b'.
  constexpr size_t kShown = 40;
  std::string out = "'";
  for (size_t i = 0; i < word.size() && i < kShown; ++i) {
    unsigned char c = static_cast<unsigned char>(word[i]);
    if (c < 0x20 || c == 0x7F) {
      constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (word.size() > kShown) out += "...";
  return out + "'";
}

// One line being read: fixed words separated by blanks, then the rest of the line as text.
class LineReader {
 public:
  // Holds a view, so the line must outlive the reader.
  explicit LineReader(std::string_view line) : line_(line) {}

  // The next word, or empty at the end of the line.
  std::string_view Word() {
    while (pos_ < line_.size() && IsBlank(line_[pos_])) ++pos_;
    size_t start = pos_;
    while (pos_ < line_.size() && !IsBlank(line_[pos_])) ++pos_;
    return line_.substr(start, pos_ - start);
  }

  // Everything after the one blank that follows the last word, as it stands.
  std::string_view Rest() {
    // Exactly one character after the last word is skipped. "text 5  hi" gives " hi" for the text,
    // with its second blank kept.
    size_t start = pos_ < line_.size() ? pos_ + 1 : pos_;
    pos_ = line_.size();
    return line_.substr(start);
  }

  // Also true when the line has been fully read.
  bool OnlyBlanksLeft() const {
    for (size_t i = pos_; i < line_.size(); ++i)
      if (!IsBlank(line_[i])) return false;
    return true;
  }

 private:
  std::string_view line_;
  size_t pos_ = 0;
};

template <typename T>
bool ParseNumber(std::string_view word, T max, T* value) {
  // The digit check rejects signs and blanks, which from_chars would treat differently. An
  // overflowing number makes from_chars report an error, and max limits the rest; with max 0xFFFF,
  // "70000" fails.
  if (word.empty()) return false;
  for (char c : word)
    if (c < '0' || c > '9') return false;
  T parsed = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), parsed);
  if (ec != std::errc() || end != word.data() + word.size() || parsed > max) return false;
  *value = parsed;
  return true;
}

struct Verbs {
  std::string_view name;
  Verb verb;
};
// Names are written in lower case but matched case-insensitively; VerbName maps a verb back to its
// name here.
constexpr Verbs kVerbs[] = {
    {"click", Verb::Click},
    {"text", Verb::Text},
    {"leave", Verb::Leave},
    {"select", Verb::Select},
    {"syscommand", Verb::SysCommand},
    {"key", Verb::Key},
    {"answer", Verb::Answer},
    {"dump", Verb::Dump},
    {"state", Verb::State},
    {"tips", Verb::Tips},
    {"wait", Verb::Wait},
};

struct Named {
  std::string_view name;
  int code;
};

// Several names share a code (Back and Backspace, Esc and Escape). Because 0 means not found in
// Lookup, no entry may have code 0.
constexpr Named kKeys[] = {
    {"Back", 0x08},   {"Backspace", 0x08}, {"Tab", 0x09},   {"Return", 0x0D}, {"Enter", 0x0D},
    {"Shift", 0x10},  {"Control", 0x11},   {"Ctrl", 0x11},  {"Alt", 0x12},    {"Menu", 0x12},
    {"Pause", 0x13},  {"Escape", 0x1B},    {"Esc", 0x1B},   {"Space", 0x20},  {"PageUp", 0x21},
    {"Prior", 0x21},  {"PageDown", 0x22},  {"Next", 0x22},  {"End", 0x23},    {"Home", 0x24},
    {"Left", 0x25},   {"Up", 0x26},        {"Right", 0x27}, {"Down", 0x28},   {"Insert", 0x2D},
    {"Delete", 0x2E},
};

constexpr Named kButtons[] = {
    {"OK", platform::kIdOk},
    {"Cancel", platform::kIdCancel},
    {"Abort", platform::kIdAbort},
    {"Retry", platform::kIdRetry},
    {"Ignore", platform::kIdIgnore},
    {"Yes", platform::kIdYes},
    {"No", platform::kIdNo},
    {"TryAgain", platform::kIdTryAgain},
    {"Continue", platform::kIdContinue},
};

// Returns the first entry whose name matches, ignoring case, or 0 when none does.
int Lookup(const Named* table, size_t count, std::string_view name) {
  for (size_t i = 0; i < count; ++i)
    if (SameWord(table[i].name, name)) return table[i].code;
  return 0;
}

class LineParser {
 public:
  LineParser(std::string_view line, Action* action) : reader_(line), action_(action) {}

  // Empty when the line is well formed, else what is wrong with it.
  std::string Parse(std::string_view verbWord) {
    const Verbs* found = nullptr;
    for (const Verbs& v : kVerbs)
      if (SameWord(v.name, verbWord)) found = &v;
    if (found == nullptr) return "unknown action " + Quote(verbWord);
    verbName_ = found->name;
    // The verb is set before its arguments are checked; on an error ParseScript throws the whole
    // action away.
    action_->verb = found->verb;
    switch (found->verb) {
      case Verb::Click:
      case Verb::Leave:
      case Verb::State:
        if (!ControlId()) return error_;
        return End();
      case Verb::Text:
        if (!ControlId()) return error_;
        // The text is taken as it stands, so it may be empty or end in blanks; there is no check
        // for trailing words.
        action_->text = reader_.Rest();
        return {};
      case Verb::Dump:
        if (!ControlId()) return error_;
        action_->text = reader_.Rest();
        return {};
      case Verb::Select:
        return Select();
      case Verb::SysCommand: {
        std::string_view word = reader_.Word();
        if (word.empty()) return Say("missing the command number");
        if (!ParseNumber<uint32_t>(word, std::numeric_limits<uint32_t>::max(), &action_->command))
          return Say("bad command number " + Quote(word));
        return End();
      }
      case Verb::Key:
        return Key();
      case Verb::Answer:
        return Answer();
      case Verb::Tips:
      case Verb::Wait:
        return End();
    }
    // Reached only for a verb that has no case above.
    return {};
  }

 private:
  std::string Say(std::string_view what) {
    // Messages start with the verb's name as spelled in the table, for example "click: missing the
    // control id".
    return std::string(verbName_) + ": " + std::string(what);
  }

  // Returns a bool so callers can chain it; the message waits in error_ for the caller to return.
  bool ControlId() {
    std::string_view word = reader_.Word();
    if (word.empty()) {
      error_ = Say("missing the control id");
      return false;
    }
    if (!ParseNumber<int>(word, 0xFFFF, &action_->id)) {
      error_ = Say("bad control id " + Quote(word) + " (a number from 0 to 65535)");
      return false;
    }
    return true;
  }

  std::string End() {
    if (reader_.OnlyBlanksLeft()) return {};
    // For example, "click 5 6" gives "click: unexpected '6' at the end of the line".
    return Say("unexpected " + Quote(reader_.Rest()) + " at the end of the line");
  }

  std::string Select() {
    if (!ControlId()) return error_;
    std::string_view item = reader_.Rest();
    if (item.empty()) return Say("missing the item (its text, or #N)");
    // Only "#" followed by nothing but digits selects by number; "#", "#x3" and "#3 " are item
    // texts.
    if (item.size() > 1 && item[0] == '#') {
      std::string_view digits = item.substr(1);
      bool allDigits = true;
      for (char c : digits) allDigits = allDigits && c >= '0' && c <= '9';
      if (allDigits) {
        if (!ParseNumber<int>(digits, std::numeric_limits<int>::max(), &action_->index))
          return Say("item number " + Quote(item) + " is too large");
        return {};
      }
    }
    action_->text = item;
    return {};
  }

  std::string Key() {
    std::string_view name = reader_.Word();
    if (name.empty()) return Say("missing the key name");
    action_->key = KeyCode(name);
    // "key F5 press" gives key 0x74 with motion Press; the motion word is required.
    if (action_->key == 0) return Say("unknown key " + Quote(name));
    std::string_view motion = reader_.Word();
    if (SameWord(motion, "down")) {
      action_->motion = KeyMotion::Down;
    } else if (SameWord(motion, "up")) {
      action_->motion = KeyMotion::Up;
    } else if (SameWord(motion, "press")) {
      action_->motion = KeyMotion::Press;
    } else {
      return Say(motion.empty() ? std::string("missing down, up or press")
                                : "expected down, up or press, not " + Quote(motion));
    }
    return End();
  }

  std::string Answer() {
    std::string_view kind = reader_.Word();
    if (kind.empty()) return Say("missing the prompt (box, file, folder or print)");
    bool known = false;
    // The names come from PromptName, so parsing and printing use the same spelling.
    for (Prompt p : {Prompt::Box, Prompt::File, Prompt::Folder, Prompt::Print}) {
      if (SameWord(kind, PromptName(p))) {
        action_->prompt = p;
        known = true;
      }
    }
    if (!known) return Say("unknown prompt " + Quote(kind) + " (box, file, folder or print)");
    if (action_->prompt == Prompt::Box) {
      std::string_view button = reader_.Word();
      if (button.empty()) return Say("missing the button (OK, Cancel, Yes, No, ...)");
      action_->button = BoxButton(button);
      if (action_->button == 0) return Say("unknown button " + Quote(button));
      return End();
    }
    std::string_view path = reader_.Rest();
    if (path.empty()) return Say("missing the path (or cancel)");
    // "cancel" in any case stands for the cancel answer, and no path is stored then.
    if (SameWord(path, "cancel")) {
      action_->cancel = true;
    } else {
      action_->text = path;
    }
    return {};
  }

  LineReader reader_;
  // Not owned; it points to the Action that ParseScript is filling.
  Action* action_;
  std::string_view verbName_;
  std::string error_;
};

}  // namespace

bool ParseScript(std::string_view text, std::vector<Action>* actions, ParseError* error) {
  // Cleared at the start and again on error, so a failed parse never leaves a partial list.
  actions->clear();
  int number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // A final line without a newline is still read, and a trailing newline does not add an empty
    // line, because start then equals the size.
    start = end + 1;
    // Blank and comment lines are counted too, so error numbers match the script's own lines.
    ++number;
    // Removing the CR before the LF lets scripts with CR LF line ends parse the same.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    LineReader first(line);
    std::string_view verb = first.Word();
    if (verb.empty() || verb[0] == '#') continue;
    // The offset just past the verb; the parser sees the rest of the line, starting at the blank
    // after the verb.
    size_t verbEnd = static_cast<size_t>(verb.data() + verb.size() - line.data());

    Action action;
    action.line = number;
    LineParser parser(line.substr(verbEnd), &action);
    std::string problem = parser.Parse(verb);
    if (!problem.empty()) {
      *error = {number, std::move(problem)};
      actions->clear();
      return false;
    }
    actions->push_back(std::move(action));
  }
  return true;
}

int KeyCode(std::string_view name) {
  if (name.size() == 1) {
    char c = name[0];
    // A single digit or letter gives its own character code, with letters in upper case: "q" gives
    // 'Q'.
    if (c >= '0' && c <= '9') return c;
    if (Lower(c) >= 'a' && Lower(c) <= 'z') return Lower(c) - 'a' + 'A';
  }
  if ((name.size() == 2 || name.size() == 3) && Lower(name[0]) == 'f') {
    int n = 0;
    // "F1" to "F24" map to 0x70 onwards, so "F5" gives 0x74. "F0", "F25" and non-numeric endings
    // fall through to the table.
    if (ParseNumber<int>(name.substr(1), 24, &n) && n >= 1) return 0x70 + n - 1;
  }
  return Lookup(kKeys, std::size(kKeys), name);
}

std::string_view VerbName(Verb verb) {
  for (const Verbs& v : kVerbs)
    if (v.verb == verb) return v.name;
  return "?";
}

int BoxButton(std::string_view name) {
  // 0 for an unknown name.
  return Lookup(kButtons, std::size(kButtons), name);
}

std::string_view BoxButtonName(int id) {
  for (const Named& b : kButtons)
    if (b.code == id) return b.name;
  // Codes that are not in the table show as "?".
  return "?";
}

std::string_view PromptName(Prompt prompt) {
  switch (prompt) {
    case Prompt::Box:
      return "box";
    case Prompt::File:
      return "file";
    case Prompt::Folder:
      return "folder";
    case Prompt::Print:
      return "print";
  }
  return "?";
}

}  // namespace ui::script
