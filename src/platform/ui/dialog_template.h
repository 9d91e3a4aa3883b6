// Dialog templates: a dialog's id, caption, size in dialog units, font, style and controls, as
// the resource files under res/dialogs/ describe them (one file a dialog and language).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/strings.h"

namespace ui {

enum class ControlKind {
  PushButton,     // a push button; an icon button is a push button whose text names an icon
  DefPushButton,  // the default push button
  RadioButton,    // an auto radio button; a group starts at a control with kGroup
  CheckBox,       // an auto check box
  Edit,           // an edit box
  ListBox,        // a list box
  ComboBox,       // a drop-down list combo box (the rectangle's height includes the list)
  Text,           // a static text (left aligned unless kCenter or kRight)
  Frame,          // an etched, sunken frame or line (static, no text)
  GroupBox,       // a group box with a caption
  Icon,           // a static picture showing the icon resource named by the text
  Bitmap,         // a static picture showing the bitmap resource named by the text
};

// Control styles (a control keeps only those that apply to its kind).
inline constexpr uint32_t kGroup = 1u << 0;        // starts a group (radio buttons, tab order)
inline constexpr uint32_t kTabStop = 1u << 1;
inline constexpr uint32_t kDisabled = 1u << 2;
inline constexpr uint32_t kMultiline = 1u << 3;    // edit
inline constexpr uint32_t kReadOnly = 1u << 4;     // edit
inline constexpr uint32_t kWantReturn = 1u << 5;   // edit: Return makes a new line
inline constexpr uint32_t kVScroll = 1u << 6;
inline constexpr uint32_t kHScroll = 1u << 7;
inline constexpr uint32_t kAutoHScroll = 1u << 8;  // edit: scrolls instead of wrapping
inline constexpr uint32_t kSort = 1u << 9;         // list box, combo box
inline constexpr uint32_t kCenter = 1u << 10;      // text
inline constexpr uint32_t kRight = 1u << 11;       // text
inline constexpr uint32_t kNumber = 1u << 12;      // edit: digits only
inline constexpr uint32_t kBorder = 1u << 13;
inline constexpr uint32_t kHidden = 1u << 14;
inline constexpr uint32_t kHorizontal = 1u << 15;  // frame: a horizontal etched line

// Dialog styles.
inline constexpr uint32_t kDsCaption = 1u << 0;
inline constexpr uint32_t kDsSysMenu = 1u << 1;
inline constexpr uint32_t kDsModalFrame = 1u << 2;
inline constexpr uint32_t kDsAppWindow = 1u << 3;  // shown in the task bar
inline constexpr uint32_t kDsCenter = 1u << 4;     // centred on the screen
inline constexpr uint32_t kDsVisible = 1u << 5;
inline constexpr uint32_t kDsMinimizeBox = 1u << 6;

struct ControlTemplate {
  int id = -1;  // -1 for controls the program never addresses
  ControlKind kind = ControlKind::Text;
  std::string text;  // caption, icon or bitmap name (single-byte text, as every program text)
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  uint32_t style = 0;
};

struct DialogTemplate {
  std::string name;  // "102", "ABORTDLG", ...
  std::string caption;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::string fontName;
  int fontSize = 8;  // points
  uint32_t style = 0;
  std::vector<ControlTemplate> controls;

  const ControlTemplate* Find(int id) const;
};

// Parses one template file (UTF-8 text; texts are converted to the program's single-byte text).
// On failure returns nullopt and describes the first problem (with its line number) in *error.
std::optional<DialogTemplate> ParseDialogTemplate(std::string_view text, std::string* error);

// The compiled-in template of a dialog in the given language (the current one by default);
// nullptr when there is none.
const DialogTemplate* FindDialogTemplate(std::string_view name);
const DialogTemplate* FindDialogTemplate(std::string_view name,
                                         platform::resources::Language language);

// The names of every compiled-in dialog template.
std::vector<std::string> DialogTemplateNames();

}  // namespace ui
