/*
 * Parses a dialog template, a line-oriented text of keywords and quoted strings, into a
 * DialogTemplate. Tokenize splits each line, and its keyword decides the checks. Numbers, styles
 * and texts are checked against ranges and the tables below, and the first problem ends the parse
 * with a message naming its line. Templates compiled into the program are parsed once into a
 * catalogue keyed by the upper-case dialog name, with one slot per language, which
 * FindDialogTemplate and DialogTemplateNames read.
 */
#include "platform/ui/dialog_template.h"

#include <array>
#include <charconv>
#include <map>
#include <span>
#include <utility>

#include "platform/embedded.h"
#include "platform/encoding.h"
#include "platform/ui/ui_resources.h"

namespace ui {
namespace {

using platform::resources::Language;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A word or a quoted string of one line.
struct Token {
  // Set for a quoted string, so a keyword, number or style written in quotes is never taken as
  // one.
  bool quoted = false;
  std::string text;  // a string's text with its escapes decoded, still UTF-8
};

// A style keyword and the bits it sets.
struct Named {
  std::string_view name;
  uint32_t value;
};

constexpr Named kDialogStyles[] = {
    {"caption", kDsCaption},         {"sysmenu", kDsSysMenu}, {"modalframe", kDsModalFrame},
    {"appwindow", kDsAppWindow},     {"center", kDsCenter},   {"visible", kDsVisible},
    {"minimizebox", kDsMinimizeBox},
};

constexpr Named kControlStyles[] = {
    {"group", kGroup},
    {"tabstop", kTabStop},
    {"disabled", kDisabled},
    {"multiline", kMultiline},
    {"readonly", kReadOnly},
    {"wantreturn", kWantReturn},
    {"vscroll", kVScroll},
    {"hscroll", kHScroll},
    {"autohscroll", kAutoHScroll},
    {"sort", kSort},
    {"center", kCenter},
    {"right", kRight},
    {"number", kNumber},
    {"border", kBorder},
    {"hidden", kHidden},
    {"horizontal", kHorizontal},
};

// Styles every kind of control may have.
constexpr uint32_t kAnyKind = kGroup | kTabStop | kDisabled | kHidden;

struct KindInfo {
  std::string_view keyword;
  ControlKind kind;
  uint32_t styles;  // the styles that apply to the kind, besides kAnyKind
};

// Keywords match without regard to case. The styles column, together with kAnyKind, decides which
// control styles a line of that kind may carry.
constexpr KindInfo kKinds[] = {
    {"PUSHBUTTON", ControlKind::PushButton, 0},
    {"DEFPUSHBUTTON", ControlKind::DefPushButton, 0},
    {"RADIOBUTTON", ControlKind::RadioButton, 0},
    {"CHECKBOX", ControlKind::CheckBox, 0},
    {"EDIT", ControlKind::Edit,
     kMultiline | kReadOnly | kWantReturn | kVScroll | kHScroll | kAutoHScroll | kNumber | kBorder},
    {"LISTBOX", ControlKind::ListBox, kVScroll | kHScroll | kSort | kBorder},
    {"COMBOBOX", ControlKind::ComboBox, kVScroll | kSort},
    {"TEXT", ControlKind::Text, kCenter | kRight | kBorder},
    {"FRAME", ControlKind::Frame, kHorizontal},
    {"GROUPBOX", ControlKind::GroupBox, 0},
    {"ICON", ControlKind::Icon, 0},
    {"BITMAP", ControlKind::Bitmap, 0},
};

// ASCII only and independent of the locale, so the bytes of UTF-8 sequences pass unchanged.
char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// Splits one line into words and quoted strings. A word that starts with "#" or "//" begins a
// comment that runs to the end of the line.
bool Tokenize(std::string_view line, std::vector<Token>* tokens, std::string* what) {
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    // Only checked where a token would start, so "a#b" stays one word, while "x # note" ends the
    // line after x.
    if (c == '#' || line.substr(i, 2) == "//") return true;
    Token token;
    if (c == '"') {
      token.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char s = line[i++];
        if (s == '"') {
          closed = true;
          break;
        }
        if (s != '\\') {
          token.text += s;
          continue;
        }
        // A backslash as the line's last character leaves closed false and is reported as an
        // unterminated string.
        if (i == line.size()) break;
        const char escaped = line[i++];
        if (escaped == 'n') {
          token.text += '\n';
        } else if (escaped == '"' || escaped == '\\') {
          token.text += escaped;
        } else {
          *what = std::string("unknown escape \\") + escaped + " in a string";
          return false;
        }
      }
      if (!closed) {
        *what = "unterminated string";
        return false;
      }
      // A closing quote needs a blank or the line's end after it, so "a"b is refused rather than
      // split.
      if (i < line.size() && line[i] != ' ' && line[i] != '\t') {
        *what = "a string must be followed by a blank";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
        if (line[i] == '"') {
          *what = "a quote inside a word";
          return false;
        }
        token.text += line[i++];
      }
    }
    tokens->push_back(std::move(token));
  }
  return true;
}

// A decimal integer (an optional minus sign and digits) within [low, high].
bool ParseNumber(const Token& token, int low, int high, int* out) {
  if (token.quoted || token.text.empty()) return false;
  const char* first = token.text.data();
  const char* last = first + token.text.size();
  long value = 0;
  // from_chars takes a leading minus but no plus or blanks. end != last refuses trailing text such
  // as "12px", and a value beyond long reports an error code.
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last || value < low || value > high) return false;
  *out = static_cast<int>(value);
  return true;
}

bool IsNameWord(std::string_view word) {
  if (word.empty() || word.size() > 64) return false;
  for (char c : word) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

constexpr int kMinCoordinate = -32768;
constexpr int kMaxCoordinate = 32767;

// Parses the four numbers x y cx cy from tokens[first].
bool ParseRect(const std::vector<Token>& tokens, size_t first, int* x, int* y, int* cx, int* cy,
               std::string* what) {
  const char* names[] = {"x", "y", "width", "height"};
  int* values[] = {x, y, cx, cy};
  for (size_t k = 0; k < 4; ++k) {
    // The caller must supply at least first + 4 tokens; POSITION and CONTROL check their argument
    // counts before calling.
    const Token& token = tokens[first + k];
    // x and y may be negative; width and height start at 0.
    const int low = k < 2 ? kMinCoordinate : 0;
    if (!ParseNumber(token, low, kMaxCoordinate, values[k])) {
      *what = std::string("the ") + names[k] + " \"" + token.text + "\" is not a number from " +
              std::to_string(low) + " to " + std::to_string(kMaxCoordinate);
      return false;
    }
  }
  return true;
}

// A string's text in the program's single-byte code page. Control characters other than tab and
// line feed are refused, also when they come spelled as overlong UTF-8 sequences.
std::optional<std::string> ToAnsi(const std::string& utf8) {
  std::string ansi = platform::Utf8ToAnsi(utf8);
  for (char c : ansi) {
    const auto byte = static_cast<unsigned char>(c);
    // A raw tab and the line feed that a \n escape produces are the only control characters a text
    // may keep; DEL is refused as well.
    if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7F) return std::nullopt;
  }
  return ansi;
}

std::optional<uint32_t> StyleNamed(std::span<const Named> table, std::string_view word) {
  for (const Named& named : table) {
    if (SameWord(named.name, word)) return named.value;
  }
  return std::nullopt;
}

std::string KindKeyword(ControlKind kind) {
  for (const KindInfo& info : kKinds) {
    if (info.kind == kind) return std::string(info.keyword);
  }
  return "?";
}

}  // namespace

// Returns the first match. Several controls may share the id -1, so Find(-1) gives the first of
// them.
const ControlTemplate* DialogTemplate::Find(int id) const {
  for (const ControlTemplate& control : controls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

std::optional<DialogTemplate> ParseDialogTemplate(std::string_view text, std::string* error) {
  // Returns nullopt so every check can end with return failAt(...). error may be nullptr, as the
  // catalogue passes it.
  auto failAt = [error](size_t line, std::string_view what) {
    if (error != nullptr) *error = "line " + std::to_string(line) + ": " + std::string(what);
    return std::nullopt;
  };
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  DialogTemplate result;
  bool haveDialog = false, haveCaption = false, havePosition = false, haveFont = false,
       haveStyle = false;
  size_t dialogLine = 0;
  std::map<int, size_t> idLines;  // control id -> the line that introduced it

  size_t lineNumber = 0;
  while (!text.empty() || lineNumber == 0) {
    ++lineNumber;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // A CR before the LF belongs to a CR LF line end.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Checked on the raw line before tokenizing, so tab is the only control character a line may
    // hold. A string's text can gain a line feed only through \n.
    for (char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      if ((byte < 0x20 && c != '\t') || byte == 0x7F)
        return failAt(lineNumber, "control character");
    }

    std::vector<Token> tokens;
    std::string what;
    if (!Tokenize(line, &tokens, &what)) return failAt(lineNumber, what);
    // Blank lines and comment-only lines produce no tokens.
    if (tokens.empty()) continue;
    if (tokens[0].quoted) return failAt(lineNumber, "a line must start with a keyword");
    const std::string& keyword = tokens[0].text;
    const size_t args = tokens.size() - 1;
    auto fail = [&](std::string_view message) { return failAt(lineNumber, message); };
    // Sets the flag and reports whether it was still clear, so each header keyword is accepted
    // once.
    auto once = [&](bool* seen) {
      if (*seen) return false;
      *seen = true;
      return true;
    };

    if (SameWord(keyword, "DIALOG")) {
      if (haveDialog) return fail("DIALOG appears twice");
      if (args != 1 || tokens[1].quoted || !IsNameWord(tokens[1].text)) {
        return fail("DIALOG needs one name of letters, digits and underscores");
      }
      haveDialog = true;
      dialogLine = lineNumber;
      result.name = tokens[1].text;
      continue;
    }
    // Any keyword before DIALOG, including an unknown one, fails with this message.
    if (!haveDialog) return fail("the template must start with a DIALOG line");

    if (SameWord(keyword, "CAPTION")) {
      if (!once(&haveCaption)) return fail("CAPTION appears twice");
      // An empty quoted caption is accepted.
      if (args != 1 || !tokens[1].quoted) return fail("CAPTION needs one quoted text");
      std::optional<std::string> caption = ToAnsi(tokens[1].text);
      if (!caption) return fail("control character in the caption");
      result.caption = std::move(*caption);
    } else if (SameWord(keyword, "POSITION")) {
      if (!once(&havePosition)) return fail("POSITION appears twice");
      if (args != 4) return fail("POSITION needs x, y, width and height");
      if (!ParseRect(tokens, 1, &result.x, &result.y, &result.cx, &result.cy, &what)) {
        return fail(what);
      }
    } else if (SameWord(keyword, "FONT")) {
      if (!once(&haveFont)) return fail("FONT appears twice");
      // The name's emptiness is checked on the UTF-8 text, before conversion.
      if (args != 2 || !tokens[1].quoted || tokens[1].text.empty()) {
        return fail("FONT needs a quoted font name and a point size");
      }
      if (!ParseNumber(tokens[2], 1, 127, &result.fontSize)) {
        return fail("the font size \"" + tokens[2].text + "\" is not a number from 1 to 127");
      }
      std::optional<std::string> fontName = ToAnsi(tokens[1].text);
      if (!fontName) return fail("control character in the font name");
      result.fontName = std::move(*fontName);
    } else if (SameWord(keyword, "STYLE")) {
      if (!once(&haveStyle)) return fail("STYLE appears twice");
      if (args == 0) return fail("STYLE needs at least one style");
      // Styles are ORed together, so naming one twice is harmless.
      for (size_t k = 1; k < tokens.size(); ++k) {
        std::optional<uint32_t> style = StyleNamed(kDialogStyles, tokens[k].text);
        if (tokens[k].quoted || !style) {
          return fail("unknown dialog style \"" + tokens[k].text + "\"");
        }
        result.style |= *style;
      }
    } else if (SameWord(keyword, "CONTROL")) {
      // The tokens are id, kind, text, x, y, width and height; any from index 8 on are styles.
      if (args < 7)
        return fail("CONTROL needs an id, a kind, a quoted text, x, y, width and height");
      ControlTemplate control;
      // -1 is allowed and is exempt from the duplicate check below, so several controls may use
      // it.
      if (!ParseNumber(tokens[1], -1, 65535, &control.id)) {
        return fail("the control id \"" + tokens[1].text + "\" is not a number from -1 to 65535");
      }
      const KindInfo* kind = nullptr;
      for (const KindInfo& info : kKinds) {
        // A kind written in quotes never matches and is reported as unknown.
        if (!tokens[2].quoted && SameWord(info.keyword, tokens[2].text)) kind = &info;
      }
      if (kind == nullptr) return fail("unknown control kind \"" + tokens[2].text + "\"");
      control.kind = kind->kind;
      if (!tokens[3].quoted) return fail("the control's text must be quoted");
      std::optional<std::string> controlText = ToAnsi(tokens[3].text);
      if (!controlText) return fail("control character in the control's text");
      control.text = std::move(*controlText);
      // A FRAME must have empty text, while an ICON or BITMAP names its picture in the text.
      if (kind->kind == ControlKind::Frame && !control.text.empty()) {
        return fail("a FRAME has no text");
      }
      if ((kind->kind == ControlKind::Icon || kind->kind == ControlKind::Bitmap) &&
          control.text.empty()) {
        return fail("an " + KindKeyword(kind->kind) + " needs the name of its picture");
      }
      if (!ParseRect(tokens, 4, &control.x, &control.y, &control.cx, &control.cy, &what)) {
        return fail(what);
      }
      for (size_t k = 8; k < tokens.size(); ++k) {
        std::optional<uint32_t> style = StyleNamed(kControlStyles, tokens[k].text);
        if (tokens[k].quoted || !style) {
          return fail("unknown control style \"" + tokens[k].text + "\"");
        }
        // A style is accepted when it shares any bit with kAnyKind or the kind's own styles. The
        // first style that shares none fails the whole line.
        if ((*style & (kAnyKind | kind->styles)) == 0) {
          return fail("the style \"" + tokens[k].text + "\" does not apply to " +
                      KindKeyword(kind->kind));
        }
        control.style |= *style;
      }
      if (control.id != -1) {
        // The map keeps the line that first used the id, so the message can name both lines.
        auto [it, inserted] = idLines.emplace(control.id, lineNumber);
        if (!inserted) {
          return fail("control id " + std::to_string(control.id) +
                      " appears twice (first on line " + std::to_string(it->second) + ")");
        }
      }
      result.controls.push_back(std::move(control));
    } else {
      return fail("unknown keyword \"" + keyword + "\"");
    }
  }

  // An input without a DIALOG line has no line to blame, so the message names the end of file.
  if (!haveDialog) {
    if (error != nullptr) *error = "end of file: no DIALOG line";
    return std::nullopt;
  }
  // POSITION and FONT are required and reported at the DIALOG line. CAPTION and STYLE may be left
  // out, keeping the values result was created with.
  if (!havePosition) return failAt(dialogLine, "the dialog has no POSITION");
  if (!haveFont) return failAt(dialogLine, "the dialog has no FONT");
  return result;
}

namespace {

// One entry per dialog name; a slot stays empty when that language has no valid file.
struct Catalogue {
  // Keyed by the upper-case name; [0] English, [1] German.
  std::map<std::string, std::array<std::optional<DialogTemplate>, 2>> dialogs;
};

// Parses the compiled-in templates once. Their file names are <name>.<en|de>.dlg; a file that
// does not parse, or whose DIALOG name is not its file name, is left out (the tests hold every
// shipped file to this).
const Catalogue& Templates() {
  static const Catalogue catalogue = [] {
    Catalogue parsed;
    for (const platform::EmbeddedFile& file : platform::EmbeddedDialogTemplates()) {
      std::string_view name = file.name;
      // "x.en.dlg", at 8 characters, is the shortest name that can pass.
      if (name.size() < 8 || name.substr(name.size() - 4) != ".dlg") continue;
      // For "about.de.dlg" (12 characters) this takes ".de" from index 5 and the stem "about".
      const std::string_view language = name.substr(name.size() - 7, 3);
      const std::string_view stem = name.substr(0, name.size() - 7);
      size_t slot;
      if (language == ".en") {
        slot = 0;
      } else if (language == ".de") {
        slot = 1;
      } else {
        continue;
      }
      // No error text is wanted: a file that fails is simply skipped.
      std::optional<DialogTemplate> dialog = ParseDialogTemplate(file.bytes, nullptr);
      // The stem comparison ignores case, so "About.en.dlg" may hold DIALOG ABOUT.
      if (!dialog || !SameWord(dialog->name, stem)) continue;
      std::string key;
      for (char c : dialog->name) key += Upper(c);
      // Upper-casing the key makes lookups ignore case. A second file for the same name and
      // language replaces the first.
      parsed.dialogs[key][slot] = std::move(dialog);
    }
    return parsed;
  }();
  return catalogue;
}

}  // namespace

const DialogTemplate* FindDialogTemplate(std::string_view name) {
  return FindDialogTemplate(name, platform::resources::CurrentLanguage());
}

const DialogTemplate* FindDialogTemplate(std::string_view name, Language language) {
  std::string key;
  // The same upper-casing as the catalogue's keys, so "about" and "ABOUT" find one entry.
  for (char c : name) key += Upper(c);
  const Catalogue& catalogue = Templates();
  auto it = catalogue.dialogs.find(key);
  if (it == catalogue.dialogs.end()) return nullptr;
  // There is no fallback: a dialog with only an English file gives nullptr when German is asked
  // for.
  const std::optional<DialogTemplate>& dialog = it->second[language == Language::German ? 1 : 0];
  return dialog ? &*dialog : nullptr;
}

std::vector<std::string> DialogTemplateNames() {
  std::vector<std::string> names;
  for (const auto& [key, versions] : Templates().dialogs) {
    // Each entry was made by storing a parsed dialog, so at least one slot is filled, and the
    // English spelling of the name is preferred. Names come in the order of their upper-case keys.
    names.push_back(versions[0] ? versions[0]->name : versions[1]->name);
  }
  return names;
}

}  // namespace ui
