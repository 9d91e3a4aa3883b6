/*
 * Checks the built-in dialog templates and the parser that reads them. Each named dialog must
 * exist in English and German with the same geometry, font, style and control order. Table-driven
 * cases pin captions, sizes, control kinds, texts and rectangles, finding controls by id through
 * Find or, for id -1 labels and frames, by their top-left corner. Layout rules hold for every
 * dialog: controls lie inside it, none overlap except inside a frame, and radio runs are grouped.
 * Icon and bitmap tables are matched against the names templates use. ParseDialogTemplate gets one
 * text using every construct and a list of malformed texts whose exact messages are compared.
 */
#include "platform/ui/dialog_template.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/ui/ui_resources.h"

namespace {

using platform::resources::Language;
using ui::ControlKind;
using ui::ControlTemplate;
using ui::DialogTemplate;
using ui::FindDialogTemplate;

// kBoth drives the per-language loops, and kDialogs is the full list the template names must
// equal, so a new template also needs its name here.
constexpr Language kBoth[] = {Language::English, Language::German};
const char* const kDialogs[] = {"100", "102", "139", "140", "142", "143", "ABORTDLG"};

// When no template exists it records a non-fatal failure and returns a static empty template. The
// caller's checks then run against zero sizes and no controls instead of dereferencing null.
const DialogTemplate& Get(const char* name, Language language) {
  const DialogTemplate* dialog = FindDialogTemplate(name, language);
  if (dialog == nullptr) {
    static const DialogTemplate kEmpty;
    ADD_FAILURE() << "no template " << name;
    return kEmpty;
  }
  return *dialog;
}

// The set of template names must equal kDialogs exactly, and each dialog's two languages must
// agree on everything but texts. The control count is an ASSERT because the loop below indexes
// both vectors by the same i.
TEST(DialogTemplates, EveryDialogHasBothLanguagesWithTheSameLayout) {
  std::vector<std::string> names = ui::DialogTemplateNames();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            std::set<std::string>(std::begin(kDialogs), std::end(kDialogs)));
  for (const char* name : kDialogs) {
    SCOPED_TRACE(name);
    const DialogTemplate& en = Get(name, Language::English);
    const DialogTemplate& de = Get(name, Language::German);
    EXPECT_EQ(en.name, name);
    EXPECT_EQ(de.name, name);
    // std::tie compares the fields as one tuple, and a mismatch prints both sides.
    EXPECT_EQ(std::tie(en.x, en.y, en.cx, en.cy, en.fontName, en.fontSize, en.style),
              std::tie(de.x, de.y, de.cx, de.cy, de.fontName, de.fontSize, de.style));
    ASSERT_EQ(en.controls.size(), de.controls.size());
    for (size_t i = 0; i < en.controls.size(); ++i) {
      const ControlTemplate& a = en.controls[i];
      const ControlTemplate& b = de.controls[i];
      SCOPED_TRACE(testing::Message() << "control " << i << " id " << a.id);
      EXPECT_EQ(std::tie(a.id, a.kind, a.x, a.y, a.cx, a.cy, a.style),
                std::tie(b.id, b.kind, b.x, b.y, b.cx, b.cy, b.style));
      // Icon names are not translated.
      if (a.kind == ControlKind::Icon || a.kind == ControlKind::Bitmap ||
          (a.kind != ControlKind::Text && ui::FindIcon(a.text))) {
        EXPECT_EQ(a.text, b.text);
      }
    }
  }
}

// Dialog-level values are checked in English only. German is checked just for its caption, since
// the test above already ties its layout, font and style to English.
TEST(DialogTemplates, DialogFacts) {
  struct Case {
    const char* name;
    const char* english;
    const char* german;  // single-byte text
    int x, y, cx, cy;
    const char* font;
    uint32_t style;
  };
  // kFrame is the style every dialog here shares. Each case adds kDsCenter, except ABORTDLG, which
  // adds kDsVisible, and 102 also adds kDsAppWindow.
  constexpr uint32_t kFrame = ui::kDsCaption | ui::kDsSysMenu | ui::kDsModalFrame;
  const Case cases[] = {
      {"102", "TAVO Vidprobe", "TAVO Vidprobe", 0, 0, 177, 159, "MS Sans Serif",
       kFrame | ui::kDsAppWindow | ui::kDsCenter},
      {"100", "About Vidprobe",
       "Info \xFC"
       "ber Vidprobe",
       0, 0, 160, 39, "MS Sans Serif", kFrame | ui::kDsCenter},
      {"139", "Vidprobe - Benchmark", "Vidprobe - Benchmark", 0, 0, 324, 215, "MS Sans Serif",
       kFrame | ui::kDsCenter},
      {"140", "Vidprobe - DirectDraw", "Vidprobe - DirectDraw", 0, 0, 300, 181, "MS Sans Serif",
       kFrame | ui::kDsCenter},
      {"142", "Vidprobe - MPEG", "Vidprobe - MPEG", 0, 0, 324, 170, "MS Sans Serif",
       kFrame | ui::kDsCenter},
      {"143", "Vidprobe - Options", "Vidprobe - Einstellungen", 0, 0, 289, 238, "MS Sans Serif",
       kFrame | ui::kDsCenter},
      {"ABORTDLG", "TAVO VidProbe Printing", "TAVO Vidprobe Druck", 33, 22, 158, 58, "Helv",
       kFrame | ui::kDsVisible},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DialogTemplate& en = Get(c.name, Language::English);
    EXPECT_EQ(en.caption, c.english);
    EXPECT_EQ(Get(c.name, Language::German).caption, c.german);
    EXPECT_EQ(std::tie(en.x, en.y, en.cx, en.cy), std::tie(c.x, c.y, c.cx, c.cy));
    EXPECT_EQ(en.fontName, c.font);
    // Every dialog uses an 8-point font, so the size has no column.
    EXPECT_EQ(en.fontSize, 8);
    EXPECT_EQ(en.style, c.style);
  }
}

// Controls with an id are checked in both languages for kind, text and rectangle. A null german
// column means the English text is expected in German as well, as for the picture names of icon
// buttons.
TEST(DialogTemplates, ControlFacts) {
  struct Case {
    const char* dialog;
    int id;
    ControlKind kind;
    const char* english;
    const char* german;  // nullptr: as in English
    int x, y, cx, cy;
  };
  const Case cases[] = {
      {"102", 1003, ControlKind::PushButton, "INFO", nullptr, 145, 7, 25, 25},
      {"102", 1001, ControlKind::PushButton, "BENCH", nullptr, 145, 37, 25, 25},
      {"102", 1004, ControlKind::PushButton, "FILM", nullptr, 145, 67, 25, 25},
      {"102", 1005, ControlKind::PushButton, "OPTION", nullptr, 145, 97, 25, 25},
      {"102", 9, ControlKind::PushButton, "HELP", nullptr, 116, 127, 25, 25},
      {"102", 2, ControlKind::PushButton, "OK", nullptr, 145, 127, 25, 25},
      {"100", 1, ControlKind::DefPushButton, "OK", nullptr, 128, 7, 25, 25},
      {"142", 1007, ControlKind::ComboBox, "", nullptr, 7, 21, 213, 63},
      {"142", 1033, ControlKind::PushButton, "MPEGADVICE", nullptr, 226, 7, 27, 27},
      {"142", 1034, ControlKind::PushButton, "MPEGSET", nullptr, 258, 7, 27, 27},
      {"142", 1032, ControlKind::PushButton, "TEST", nullptr, 290, 7, 27, 27},
      {"142", 1012, ControlKind::Edit, "", nullptr, 7, 46, 310, 85},
      {"142", 9, ControlKind::PushButton, "HELP", nullptr, 164, 138, 25, 25},
      {"142", 1005, ControlKind::PushButton, "OPTION", nullptr, 196, 138, 25, 25},
      {"142", 1036, ControlKind::PushButton, "SAVE", nullptr, 228, 138, 25, 25},
      {"142", 1035, ControlKind::PushButton, "PRINT", nullptr, 260, 138, 25, 25},
      {"142", 2, ControlKind::PushButton, "OK", nullptr, 292, 138, 25, 25},
      {"139", 1008, ControlKind::RadioButton, "&All types", "&Alle Typen", 7, 41, 60, 10},
      {"139", 1009, ControlKind::RadioButton, "&Selected types", "A&usgew\xE4hlte Typen", 75, 41,
       85, 10},
      {"139", 1010, ControlKind::RadioButton, "Active &type", "Aktiver &Typ", 168, 41, 70, 10},
      {"139", 1011, ControlKind::PushButton, "TESTSURFACE", nullptr, 260, 7, 25, 25},
      {"139", 1021, ControlKind::PushButton, "GLASS", nullptr, 292, 7, 25, 25},
      {"143", 3, ControlKind::PushButton, "OPEN", nullptr, 257, 7, 25, 25},
      {"143", 4, ControlKind::PushButton, "OPEN", nullptr, 257, 36, 25, 25},
      {"143", 5, ControlKind::PushButton, "RARROW", nullptr, 83, 81, 25, 25},
      {"143", 6, ControlKind::PushButton, "LARROW", nullptr, 83, 110, 25, 25},
      {"143", 7, ControlKind::PushButton, "PLUS", nullptr, 192, 81, 25, 25},
      {"143", 8, ControlKind::PushButton, "MINUS", nullptr, 192, 110, 25, 25},
      {"143", 10, ControlKind::PushButton, "RARROW", nullptr, 116, 165, 25, 25},
      {"143", 11, ControlKind::PushButton, "LARROW", nullptr, 116, 196, 25, 25},
      {"143", 9, ControlKind::PushButton, "HELP", nullptr, 257, 148, 25, 25},
      {"143", 2, ControlKind::PushButton, "CANCEL", nullptr, 257, 177, 25, 25},
      {"143", 1, ControlKind::DefPushButton, "OK", nullptr, 257, 206, 25, 25},
      {"143", 1041, ControlKind::Edit, "", nullptr, 7, 17, 243, 14},
      {"143", 1042, ControlKind::Edit, "", nullptr, 7, 46, 243, 14},
      {"143", 1043, ControlKind::ListBox, "", nullptr, 7, 81, 70, 54},
      {"143", 1045, ControlKind::ListBox, "", nullptr, 114, 81, 70, 54},
      {"143", 1044, ControlKind::Edit, "", nullptr, 223, 87, 24, 13},
      {"143", 1046, ControlKind::Edit, "", nullptr, 257, 87, 25, 13},
      {"143", 1047, ControlKind::Edit, "", nullptr, 223, 121, 30, 14},
      {"143", 1048, ControlKind::ListBox, "", nullptr, 7, 155, 103, 76},
      {"143", 1049, ControlKind::ListBox, "", nullptr, 147, 155, 103, 76},
      {"ABORTDLG", 2, ControlKind::PushButton, "&Cancel", "Abbruch", 53, 28, 50, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dialog << " control " << c.id);
    for (Language language : kBoth) {
      const ControlTemplate* control = Get(c.dialog, language).Find(c.id);
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(control->kind, c.kind);
      // For example, 139 control 1008 expects its German label in German, while 143 control 3
      // expects OPEN in both languages.
      const char* text = language == Language::German && c.german ? c.german : c.english;
      EXPECT_EQ(control->text, text);
      EXPECT_EQ(std::tie(control->x, control->y, control->cx, control->cy),
                std::tie(c.x, c.y, c.cx, c.cy));
    }
  }
}

// Texts without an id, found by their rectangle: labels, frames, pictures.
TEST(DialogTemplates, UnaddressedControlFacts) {
  struct Case {
    const char* dialog;
    ControlKind kind;
    const char* english;
    const char* german;
    int x, y, cx, cy;
    uint32_t style;
  };
  const Case cases[] = {
      {"102", ControlKind::Frame, "", "", 7, 7, 134, 25, 0},
      {"102", ControlKind::Text, "Test the correct installation of DirectDraw",
       "Test, ob DirectDraw korrekt installiert ist.", 11, 11, 126, 17, 0},
      {"102", ControlKind::Frame, "", "", 7, 37, 134, 25, 0},
      {"102", ControlKind::Text, "Detailed information and DirectDraw benchmark",
       "Detailinformationen und Benchmark des installierten DirectDraws", 11, 41, 126, 17, 0},
      {"102", ControlKind::Frame, "", "", 7, 67, 134, 25, 0},
      {"102", ControlKind::Text, "Adjust the DirectDraw surface",
       "Einstellen der DirectDraw Oberfl\xE4"
       "che",
       11, 71, 126, 17, 0},
      {"102", ControlKind::Frame, "", "", 7, 97, 134, 25, 0},
      {"102", ControlKind::Text, "Test and benchmark options",
       "Einstellungen der Test- und Benchmarkbedingungen", 11, 101, 126, 17, 0},
      {"102", ControlKind::Bitmap, "TAVO", "TAVO", 7, 132, 100, 20, 0},
      {"100", ControlKind::Icon, "APPICON", "APPICON", 7, 7, 21, 20, 0},
      {"100", ControlKind::Text, "Vidprobe, Version 2.4", "Vidprobe, Version 2.4", 39, 7, 84, 8, 0},
      {"142", ControlKind::Text, "DirectDraw Surface:",
       "DirectDraw-Oberfl\xE4"
       "che:",
       7, 9, 75, 8, 0},
      {"142", ControlKind::Text, "Results:", "Ergebnisse:", 7, 37, 38, 8, 0},
      {"ABORTDLG", ControlKind::Text, "Printing results", "Ausdruck der Testergebnisse", 15, 8, 128,
       8, ui::kCenter},
      {"143", ControlKind::Frame, "", "", 7, 66, 275, 1, ui::kHorizontal},
      {"143", ControlKind::Frame, "", "", 7, 140, 275, 1, ui::kHorizontal},
      {"143", ControlKind::Text, "x", "x", 248, 89, 8, 8, ui::kCenter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dialog << " " << c.english << " at " << c.x << "," << c.y);
    for (Language language : kBoth) {
      const ControlTemplate* found = nullptr;
      // The search scans the whole list, so if two id -1 controls shared a corner, the later one
      // would be the one checked.
      for (const ControlTemplate& control : Get(c.dialog, language).controls) {
        if (control.id == -1 && control.x == c.x && control.y == c.y) found = &control;
      }
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->kind, c.kind);
      // Unlike ControlFacts, the german column is always given here, even where it equals English.
      EXPECT_EQ(found->text, language == Language::German ? c.german : c.english);
      EXPECT_EQ(std::tie(found->cx, found->cy, found->style), std::tie(c.cx, c.cy, c.style));
    }
  }
}

TEST(DialogTemplates, ResultLogsAreWritableMultilineEditBoxes) {
  constexpr uint32_t kLog =
      ui::kMultiline | ui::kVScroll | ui::kHScroll | ui::kWantReturn | ui::kBorder;
  // The result edit, id 1012, in 139, 140 and 142 must carry every one of the multiline, scroll,
  // want-return and border bits, and must not be read-only.
  for (const char* name : {"139", "140", "142"}) {
    const ControlTemplate* log = Get(name, Language::English).Find(1012);
    ASSERT_NE(log, nullptr) << name;
    EXPECT_EQ(log->kind, ControlKind::Edit) << name;
    EXPECT_EQ(log->style & kLog, kLog) << name;
    EXPECT_EQ(log->style & ui::kReadOnly, 0u) << name;
  }
}

// The exact id set of each dialog, with -1 left out, catches a control added or removed that the
// fact tables do not list. Order is not compared, and English stands for both languages.
TEST(DialogTemplates, ControlIdsOfEachDialog) {
  struct Case {
    const char* dialog;
    std::set<int> ids;
  };
  const Case cases[] = {
      {"100", {1}},
      {"102", {1003, 1001, 1004, 1005, 9, 2}},
      {"139", {1007, 1008, 1009, 1010, 1011, 1021, 1012, 9, 1005, 1036, 1035, 2}},
      {"140", {1012, 9, 1036, 1035, 2}},
      {"142", {1007, 1033, 1034, 1032, 1012, 9, 1005, 1036, 1035, 2}},
      {"143",
       {1041, 3, 1042, 4, 1043, 5, 6, 1045, 7, 8, 1044, 1046, 1047, 1048, 10, 11, 1049, 9, 2, 1}},
      {"ABORTDLG", {2}},
  };
  for (const Case& c : cases) {
    std::set<int> ids;
    for (const ControlTemplate& control : Get(c.dialog, Language::English).controls) {
      if (control.id != -1) ids.insert(control.id);
    }
    EXPECT_EQ(ids, c.ids) << c.dialog;
  }
}

struct Box {
  int left, top, right, bottom;
};

// BoxOf turns a position and size into edges. The 142 combo box 1007 at 7,21 with size 213 by 63
// becomes 7,21 to 220,35, so its list height of 63 does not make it overlap the edit 1012 at y 46.
Box BoxOf(const ControlTemplate& c) {
  // A drop-down list's rectangle includes its list; closed it is one line high.
  const int cy = c.kind == ControlKind::ComboBox ? 14 : c.cy;
  return {c.x, c.y, c.x + c.cx, c.y + cy};
}

// Every control lies inside the dialog, no two controls overlap (a frame may hold a control),
// and every run of radio buttons starts a group and is followed by a control that starts one.
TEST(DialogTemplates, ControlsFitAndDoNotOverlap) {
  // Only English is checked, because the first test already requires German to have the same
  // rectangles.
  for (const char* name : kDialogs) {
    const DialogTemplate& dialog = Get(name, Language::English);
    const auto& controls = dialog.controls;
    for (size_t i = 0; i < controls.size(); ++i) {
      const Box a = BoxOf(controls[i]);
      SCOPED_TRACE(testing::Message() << name << " control " << i << " id " << controls[i].id);
      EXPECT_TRUE(a.left >= 0 && a.top >= 0 && a.right <= dialog.cx && a.bottom <= dialog.cy);
      for (size_t j = i + 1; j < controls.size(); ++j) {
        const Box b = BoxOf(controls[j]);
        // The edges are half-open, so a box whose right edge equals another's left edge does not
        // overlap it.
        const bool overlap =
            a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
        // Only controls[i] is tested as the frame, so a frame can hold only controls listed after
        // it; a frame listed after its contents would be reported.
        const bool framed = controls[i].kind == ControlKind::Frame && a.left <= b.left &&
                            a.top <= b.top && b.right <= a.right && b.bottom <= a.bottom;
        EXPECT_TRUE(!overlap || framed) << "overlaps control " << j << " id " << controls[j].id;
      }
      // The first of consecutive radio buttons needs kGroup, and so does the control right after
      // the run, so that the run forms one group of its own. The second check runs at every radio
      // button but can only fail at the last one of a run.
      if (controls[i].kind != ControlKind::RadioButton) continue;
      const bool first = i == 0 || controls[i - 1].kind != ControlKind::RadioButton;
      if (first) {
        EXPECT_NE(controls[i].style & ui::kGroup, 0u);
      }
      if (i + 1 < controls.size() && controls[i + 1].kind != ControlKind::RadioButton) {
        EXPECT_NE(controls[i + 1].style & ui::kGroup, 0u);
      }
    }
  }
}

TEST(DialogTemplates, PicturesNamedByTemplatesExist) {
  for (const char* name : kDialogs) {
    for (Language language : kBoth) {
      for (const ControlTemplate& control : Get(name, language).controls) {
        // Outside ABORTDLG, every push button shows a picture named by its text, so that text must
        // be a known icon. ABORTDLG's button carries a plain label instead, as its case in
        // ControlFacts shows.
        const bool iconButton = (control.kind == ControlKind::PushButton ||
                                 control.kind == ControlKind::DefPushButton) &&
                                std::string(name) != "ABORTDLG";
        if (iconButton || control.kind == ControlKind::Icon) {
          EXPECT_TRUE(ui::FindIcon(control.text)) << name << ": " << control.text;
        }
        if (control.kind == ControlKind::Bitmap) {
          EXPECT_TRUE(ui::FindBitmap(control.text)) << name << ": " << control.text;
        }
      }
    }
  }
}

// Both name lists are exact and in this order, and every icon is SVG source with a 32 by 32
// viewBox. Lookups ignore case, and icons and bitmaps are separate: TAVO is only a bitmap and OK
// only an icon, while the empty name finds nothing.
TEST(UiResources, IconsAndBitmaps) {
  const std::vector<std::string> icons = {
      "APPICON", "BENCH", "CANCEL",     "FILM",    "GLASS", "HELP", "INFO",
      "LARROW",  "MINUS", "MPEGADVICE", "MPEGSET", "OK",    "OPEN", "OPTION",
      "PLUS",    "PRINT", "RARROW",     "SAVE",    "STOP",  "TEST", "TESTSURFACE"};
  EXPECT_EQ(ui::IconNames(), icons);
  EXPECT_EQ(ui::BitmapNames(), (std::vector<std::string>{"TAVO", "TAVOMONO"}));
  for (const std::string& name : icons) {
    std::optional<std::string_view> svg = ui::FindIcon(name);
    ASSERT_TRUE(svg) << name;
    EXPECT_TRUE(svg->starts_with("<svg ")) << name;
    EXPECT_NE(svg->find("viewBox=\"0 0 32 32\""), std::string_view::npos) << name;
  }
  EXPECT_EQ(ui::FindIcon("test"), ui::FindIcon("TEST"));
  EXPECT_EQ(ui::FindBitmap("tavo"), ui::FindBitmap("TAVO"));
  EXPECT_NE(ui::FindIcon("TEST"), ui::FindIcon("STOP"));
  EXPECT_FALSE(ui::FindIcon("TAVO"));
  EXPECT_FALSE(ui::FindIcon(""));
  EXPECT_FALSE(ui::FindBitmap("OK"));
}

// The lookup without a language follows OverrideLanguage. The override is cleared with
// std::nullopt before the assertions, so a failed ASSERT cannot leave German set for later tests.
// The lower-case abortdlg shows that dialog names ignore case too.
TEST(DialogTemplates, LookupFollowsTheCurrentLanguageAndIgnoresCase) {
  platform::resources::OverrideLanguage(Language::German);
  const DialogTemplate* german = FindDialogTemplate("abortdlg");
  platform::resources::OverrideLanguage(Language::English);
  const DialogTemplate* english = FindDialogTemplate("ABORTDLG");
  platform::resources::OverrideLanguage(std::nullopt);
  ASSERT_TRUE(german && english);
  EXPECT_EQ(german->caption, "TAVO Vidprobe Druck");
  EXPECT_EQ(english->caption, "TAVO VidProbe Printing");
  EXPECT_EQ(FindDialogTemplate("999", Language::English), nullptr);
}

// One text uses the whole syntax: a leading UTF-8 byte-order mark, # and // comments, CRLF and LF
// line ends, keywords, kinds and styles in either case, escapes in strings, a negative x, a blank
// line, and a # inside quotes that is kept as text.
TEST(ParseDialogTemplate, ReadsEveryPart) {
  const char* text =
      "\xEF\xBB\xBF# a comment\r\n"
      "dialog Test_1   // trailing comment\r\n"
      "Caption \"Gr\xC3\xBC\xC3\x9F \\\"x\\\" a\\\\b\\nc\"\n"
      "POSITION -3 4 100 50\n"
      "FONT \"Helv\" 10\n"
      "STYLE caption VISIBLE\n"
      "\n"
      "CONTROL 7 combobox \"\" 1 2 3 4 vscroll sort group\n"
      "CONTROL -1 TEXT \"a # b\" 5 6 7 8 right # the rest is a comment\n"
      "CONTROL -1 text \"\t\" 0 0 0 0\n";
  std::string error;
  std::optional<DialogTemplate> dialog = ui::ParseDialogTemplate(text, &error);
  ASSERT_TRUE(dialog) << error;
  EXPECT_EQ(dialog->name, "Test_1");
  // The UTF-8 letters of the caption come back as one byte each, and the three escapes become a
  // quote, a backslash and a newline.
  EXPECT_EQ(dialog->caption, "Gr\xFC\xDF \"x\" a\\b\nc");
  EXPECT_EQ(std::tie(dialog->x, dialog->y, dialog->cx, dialog->cy),
            std::make_tuple(-3, 4, 100, 50));
  EXPECT_EQ(dialog->fontName, "Helv");
  EXPECT_EQ(dialog->fontSize, 10);
  EXPECT_EQ(dialog->style, ui::kDsCaption | ui::kDsVisible);
  // A tab inside quotes is accepted as text, while the byte 0x01 is rejected as a control
  // character in the next test.
  ASSERT_EQ(dialog->controls.size(), 3u);
  const ControlTemplate& combo = dialog->controls[0];
  EXPECT_EQ(std::tie(combo.id, combo.kind, combo.text, combo.x, combo.y, combo.cx, combo.cy),
            std::make_tuple(7, ControlKind::ComboBox, std::string(), 1, 2, 3, 4));
  EXPECT_EQ(combo.style, ui::kVScroll | ui::kSort | ui::kGroup);
  EXPECT_EQ(dialog->controls[1].text, "a # b");
  EXPECT_EQ(dialog->controls[1].style, ui::kRight);
  EXPECT_EQ(dialog->controls[2].text, "\t");
  // Find returns a pointer into controls, which stays valid only while the vector is unchanged. An
  // id that no control has gives null.
  EXPECT_EQ(dialog->Find(7), &dialog->controls[0]);
  EXPECT_EQ(dialog->Find(8), nullptr);
}

TEST(ParseDialogTemplate, RejectsMalformedInputNamingTheLine) {
  const std::string head = "DIALOG 1\nPOSITION 0 0 10 10\nFONT \"Helv\" 8\n";  // lines 1-3
  struct Case {
    std::string text;
    const char* error;
  };
  // A missing POSITION or FONT is reported on the DIALOG line, since it is known only at the end.
  // An unterminated string is reported on the line where it starts. A duplicate id names both
  // lines, while repeated -1 ids are allowed. Text that is not a number, like 1x, gets the same
  // message as a value out of range.
  const Case cases[] = {
      {"", "end of file: no DIALOG line"},
      {"# only a comment\n\n", "end of file: no DIALOG line"},
      {"CAPTION \"x\"\n", "line 1: the template must start with a DIALOG line"},
      {head + "BUTTON 1 PUSHBUTTON \"OK\" 0 0 1 1\n", "line 4: unknown keyword \"BUTTON\""},
      {head + "CONTROL 1 SLIDER \"\" 0 0 1 1\n", "line 4: unknown control kind \"SLIDER\""},
      {head + "CONTROL 1 TEXT \"\" 0 0 1 1 bold\n", "line 4: unknown control style \"bold\""},
      {head + "CONTROL 1 TEXT \"\" 0 0 1 1 sort\n",
       "line 4: the style \"sort\" does not apply to TEXT"},
      {head + "STYLE caption thick\n", "line 4: unknown dialog style \"thick\""},
      {head + "CONTROL 1 TEXT \"\" 0 0 1x 1\n",
       "line 4: the width \"1x\" is not a number from 0 to 32767"},
      {head + "CONTROL 1 TEXT \"\" 0 0 -1 1\n",
       "line 4: the width \"-1\" is not a number from 0 to 32767"},
      {head + "CONTROL 1 TEXT \"\" 99999999999999999999 0 1 1\n",
       "line 4: the x \"99999999999999999999\" is not a number from -32768 to 32767"},
      {head + "CONTROL 65536 TEXT \"\" 0 0 1 1\n",
       "line 4: the control id \"65536\" is not a number from -1 to 65535"},
      {"DIALOG 1\nPOSITION 0 0 1\n", "line 2: POSITION needs x, y, width and height"},
      {head + "CONTROL 1 TEXT \"\" 0 0 1\n",
       "line 4: CONTROL needs an id, a kind, a quoted text, x, y, width and height"},
      {head + "CONTROL 1 TEXT OK 0 0 1 1\n", "line 4: the control's text must be quoted"},
      {head + "\nCAPTION \"abc\n", "line 5: unterminated string"},
      {head + "CAPTION \"abc\\\"\n", "line 4: unterminated string"},
      {head + "CAPTION \"a\\tb\"\n", "line 4: unknown escape \\t in a string"},
      {head + "CAPTION \"a\"b\n", "line 4: a string must be followed by a blank"},
      {head + "CAPTION a\"b\"\n", "line 4: a quote inside a word"},
      {head + "CAPTION \"a\x01\"\n", "line 4: control character"},
      {head + "CONTROL 5 TEXT \"\" 0 0 1 1\nCONTROL -1 TEXT \"\" 0 0 1 1\n"
              "CONTROL -1 TEXT \"\" 0 0 1 1\nCONTROL 5 EDIT \"\" 0 0 1 1\n",
       "line 7: control id 5 appears twice (first on line 4)"},
      {head + "FONT \"Helv\" 9\n", "line 4: FONT appears twice"},
      {head + "DIALOG 2\n", "line 4: DIALOG appears twice"},
      {"DIALOG a-b\n", "line 1: DIALOG needs one name of letters, digits and underscores"},
      {"DIALOG 1\nFONT \"Helv\" 8\n", "line 1: the dialog has no POSITION"},
      {"DIALOG 1\nPOSITION 0 0 1 1\n", "line 1: the dialog has no FONT"},
      {"DIALOG 1\nFONT \"Helv\" 0\n", "line 2: the font size \"0\" is not a number from 1 to 127"},
      {head + "CONTROL -1 FRAME \"x\" 0 0 1 1\n", "line 4: a FRAME has no text"},
      {head + "CONTROL -1 ICON \"\" 0 0 1 1\n", "line 4: an ICON needs the name of its picture"},
      {head + "\"CONTROL\" 1\n", "line 4: a line must start with a keyword"},
  };
  for (const Case& c : cases) {
    std::string error;
    // Each case must both fail and give exactly this message, so the whole string pins the line
    // number and the wording.
    EXPECT_FALSE(ui::ParseDialogTemplate(c.text, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
