// Fuzz target for the dialog template parser. Input: the text of a template file.
// A rejected text must come with an error that names its line. An accepted template must keep
// only styles that apply to each control, hold no control id twice, and read back the same after
// it is written out again in the file format.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/encoding.h"
#include "platform/ui/dialog_template.h"

namespace {

// Printing the broken rule and aborting turns a silent bad parse into a crash that the fuzzer
// records along with its input.
void Check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "dialog template invariant broken: %s\n", what);
    std::abort();
  }
}

// Format writes a control's kind by indexing this table with the kind's integer value, so the
// entry point checks that value is below the table's size before Format runs.
constexpr const char* kKinds[] = {"PUSHBUTTON", "DEFPUSHBUTTON", "RADIOBUTTON", "CHECKBOX",
                                  "EDIT",       "LISTBOX",       "COMBOBOX",    "TEXT",
                                  "FRAME",      "GROUPBOX",      "ICON",        "BITMAP"};
// Bit i of a control's style is written as name i; the entry point requires the style to be below
// 1 << 16, so every set bit has one of these sixteen names.
constexpr const char* kControlStyles[] = {"group",       "tabstop",    "disabled", "multiline",
                                          "readonly",    "wantreturn", "vscroll",  "hscroll",
                                          "autohscroll", "sort",       "center",   "right",
                                          "number",      "border",     "hidden",   "horizontal"};
// Bit i of the dialog's style is written as name i of these seven.
constexpr const char* kDialogStyles[] = {"caption", "sysmenu", "modalframe", "appwindow",
                                         "center",  "visible", "minimizebox"};

// Converts to UTF-8, escapes quote and backslash with a backslash and writes a newline as \n; for
// example a"b becomes "a\"b" with its surrounding quotes.
std::string Quote(std::string_view ansi) {
  std::string out = "\"";
  for (char c : platform::AnsiToUtf8(ansi)) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// Appends a space and a name for each set bit among the first count bits; style 5 with the control
// names gives " group disabled".
std::string Styles(uint32_t style, const char* const* names, size_t count) {
  std::string out;
  for (size_t bit = 0; bit < count; ++bit) {
    if (style & (1u << bit)) out += std::string(" ") + names[bit];
  }
  return out;
}

// STYLE appears only when the dialog style is nonzero, and each control is written on one CONTROL
// line in its own order.
std::string Format(const ui::DialogTemplate& t) {
  std::string out = "DIALOG " + t.name + "\n";
  out += "CAPTION " + Quote(t.caption) + "\n";
  out += "POSITION " + std::to_string(t.x) + " " + std::to_string(t.y) + " " +
         std::to_string(t.cx) + " " + std::to_string(t.cy) + "\n";
  out += "FONT " + Quote(t.fontName) + " " + std::to_string(t.fontSize) + "\n";
  if (t.style != 0)
    out += "STYLE" + Styles(t.style, kDialogStyles, std::size(kDialogStyles)) + "\n";
  for (const ui::ControlTemplate& c : t.controls) {
    out += "CONTROL " + std::to_string(c.id) + " " + kKinds[static_cast<int>(c.kind)] + " " +
           Quote(c.text) + " " + std::to_string(c.x) + " " + std::to_string(c.y) + " " +
           std::to_string(c.cx) + " " + std::to_string(c.cy) +
           Styles(c.style, kControlStyles, std::size(kControlStyles)) + "\n";
  }
  return out;
}

// Controls are compared position by position, so a reread template that reorders them counts as
// different.
bool Same(const ui::DialogTemplate& a, const ui::DialogTemplate& b) {
  if (std::tie(a.name, a.caption, a.x, a.y, a.cx, a.cy, a.fontName, a.fontSize, a.style) !=
          std::tie(b.name, b.caption, b.x, b.y, b.cx, b.cy, b.fontName, b.fontSize, b.style) ||
      a.controls.size() != b.controls.size()) {
    return false;
  }
  for (size_t i = 0; i < a.controls.size(); ++i) {
    const ui::ControlTemplate& p = a.controls[i];
    const ui::ControlTemplate& q = b.controls[i];
    if (std::tie(p.id, p.kind, p.text, p.x, p.y, p.cx, p.cy, p.style) !=
        std::tie(q.id, q.kind, q.text, q.x, q.y, q.cx, q.cy, q.style)) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  std::optional<ui::DialogTemplate> dialog = ui::ParseDialogTemplate(text, &error);
  // A rejected text passes only if its error starts with "line " or "end of file: ".
  if (!dialog) {
    Check(error.starts_with("line ") || error.starts_with("end of file: "), "error names a line");
    return 0;
  }
  Check(!dialog->name.empty() && dialog->fontSize >= 1 && dialog->cx >= 0 && dialog->cy >= 0,
        "dialog fields");
  // Id -1 may appear on any number of controls; every other id must be inserted only once.
  std::set<int> ids;
  for (const ui::ControlTemplate& c : dialog->controls) {
    Check(static_cast<size_t>(c.kind) < std::size(kKinds), "control kind");
    Check(c.cx >= 0 && c.cy >= 0, "control size");
    Check(c.id == -1 || ids.insert(c.id).second, "control id unique");
    Check(c.style < (1u << std::size(kControlStyles)), "control style bits");
  }
  Check(dialog->Find(-2) == nullptr, "no control has id -2");

  // The error string is reused, so a failed reparse leaves its message there; the round trip must
  // parse and match field for field.
  const std::string again = Format(*dialog);
  std::optional<ui::DialogTemplate> reread = ui::ParseDialogTemplate(again, &error);
  Check(reread.has_value(), "a written template parses");
  Check(Same(*dialog, *reread), "a written template reads back the same");
  return 0;
}
