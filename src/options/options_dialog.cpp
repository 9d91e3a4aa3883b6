/*
 * Implements the options dialog, which edits four things: the test-mode lists, the surface lists
 * (each as a selected/available pair), the picture path and MPEG file, and the number of test
 * draws. OnInitDialog loads the stored values into members, fills the controls, then sets the
 * buttons' enabled state. Typing in one of the five edit boxes only marks a pending bit; the text
 * becomes a member value on kill-focus, or for every marked box when OK is pressed. OK writes the
 * registry values in one batch and the four lists to the configuration file; Cancel writes
 * nothing.
 */
#include "options/options_dialog.h"

#include <cctype>
#include <iterator>
#include <utility>

#include "common/config_file.h"
#include "common/dialog_support.h"
#include "common/help_contexts.h"
#include "common/settings.h"
#include "platform/message_box.h"
#include "platform/string_ids.h"
#include "platform/string_list.h"
#include "platform/strings.h"

namespace options {
namespace {

namespace ini = common::ini;
namespace settings = common::settings;

constexpr size_t kMessageBuffer = 255;
constexpr size_t kCaptionBuffer = 80;

// The five edit boxes whose text enters the dialog's values when they lose the focus.
constexpr int kEdits[] = {kEditPicturePath, kEditMpegFile, kEditNewWidth, kEditNewHeight,
                          kEditTestScreens};

// The bit is the id's position in kEdits: kEditNewWidth is at index 2 and gives 4. It is 0 for any
// other id, which is how OnCommand tells the edit boxes apart from other controls.
uint32_t EditBit(int id) {
  for (size_t i = 0; i < std::size(kEdits); ++i)
    if (kEdits[i] == id) return 1u << i;
  return 0;
}

// These are the four lists whose selection change re-evaluates the buttons.
bool IsOptionList(int id) {
  return id == kListAvailableModes || id == kListSelectedModes || id == kListAvailableSurfaces ||
         id == kListSelectedSurfaces;
}

bool HasSelection(const ui::ListControl* list) {
  return list != nullptr && list->Selection() != platform::StringList::kNone;
}

bool Contains(const ui::ListControl* list, std::string_view text) {
  return list != nullptr && list->FindExact(text) != platform::StringList::kNone;
}

// Inserts a test-mode text at its place by area, as the configuration's own list operation
// places it: the operation runs on a copy of the items, and the first place where the copy
// differs from the list is where the text goes.
void InsertByArea(ui::ListControl& list, std::string text) {
  // The operation runs on the copy, so the visible list is changed by exactly one Insert.
  platform::StringList placed = list.items();
  common::InsertTestModeByArea(placed, text);
  int index = 0;
  while (index < list.Count() && placed.At(index) == list.At(index)) ++index;
  list.Insert(index, std::move(text));
}

}  // namespace

// Returns -1 when the text is not a number: empty or all blanks, a lone sign, or any non-digit
// after the blanks and sign are stripped. A number is clamped to the bounds, so "-5" with minimum
// 1 gives 1. Callers pass minimum 0 or 1, so -1 can only mean unreadable.
int32_t ClampedNumber(std::string_view text, int32_t minimum, int32_t maximum) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  bool negative = false;
  if (begin < end && (text[begin] == '+' || text[begin] == '-')) negative = text[begin++] == '-';
  if (begin == end) return -1;
  // Digits beyond what 32 bits hold still make a number; it only has to stay beyond the bounds.
  constexpr int64_t kBeyond = int64_t{1} << 40;
  int64_t magnitude = 0;
  for (size_t i = begin; i < end; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
    // Accumulation stops once the magnitude reaches 2^40, which keeps int64 from overflowing on
    // long digit runs. Every later character is still checked for being a digit.
    if (magnitude < kBeyond) magnitude = magnitude * 10 + (text[i] - '0');
  }
  int64_t value = negative ? -magnitude : magnitude;
  if (value < minimum) return minimum;
  if (value > maximum) return maximum;
  return static_cast<int32_t>(value);
}

OptionsDialog::OptionsDialog() : ui::Dialog("143") {}

// The order matters: FillControls shows the members that LoadOptions read, and UpdateOptionButtons
// reads the filled lists and the new-size members.
bool OptionsDialog::OnInitDialog() {
  common::SetButtonIcons(
      *this, {kButtonBrowsePath, kButtonBrowseMpeg, kButtonSelectMode, kButtonDeselectMode,
              kButtonAddMode, kButtonDeleteMode, kButtonSelectSurface, kButtonDeselectSurface,
              common::kHelpButton, ui::IDCANCEL, ui::IDOK});
  LoadOptions();
  FillControls();
  UpdateOptionButtons();
  common::AddTooltips(*this, {{kEditPicturePath, strings::kTipPicturePath},
                              {kButtonBrowsePath, strings::kTipBrowsePicturePath},
                              {kEditMpegFile, strings::kTipMpegFile},
                              {kButtonBrowseMpeg, strings::kTipBrowseMpegFile},
                              {kListAvailableModes, strings::kTipAvailableModes},
                              {kButtonSelectMode, strings::kTipSelectMode},
                              {kButtonDeselectMode, strings::kTipDeselectMode},
                              {kListSelectedModes, strings::kTipSelectedModes},
                              {kButtonAddMode, strings::kTipAddMode},
                              {kButtonDeleteMode, strings::kTipDeleteMode},
                              {kEditNewWidth, strings::kTipNewWidth},
                              {kEditNewHeight, strings::kTipNewHeight},
                              {kEditTestScreens, strings::kTipTestScreens},
                              {kListAvailableSurfaces, strings::kTipAvailableSurfaces},
                              {kButtonSelectSurface, strings::kTipSelectSurface},
                              {kButtonDeselectSurface, strings::kTipDeselectSurface},
                              {kListSelectedSurfaces, strings::kTipSelectedSurfaces},
                              {common::kHelpButton, strings::kTipHelp},
                              {ui::IDCANCEL, strings::kTipCancelOptions},
                              {ui::IDOK, strings::kTipSaveOptions}});
  return true;
}

void OptionsDialog::LoadOptions() {
  testScreens_ = common::ReadNumberOfTestDraws();
  common::RestoreWindowPosition(*this, settings::kOptions);
  picturePath_ = common::ReadTestFilePath();
  mpegFile_ = common::ReadMpegFile();
  // -1 is what ClampedNumber returns for unreadable text, so no new size counts as entered until
  // the user types both.
  newWidth_ = -1;
  newHeight_ = -1;
}

void OptionsDialog::FillControls() {
  const std::pair<const char*, int> modes[] = {{ini::kTestModes, kListSelectedModes},
                                               {ini::kNoTestModes, kListAvailableModes}};
  // The mode lists are cleared and refilled in loaded order.
  for (const auto& [section, id] : modes) {
    ui::ListControl* list = GetList(id);
    if (list == nullptr) continue;
    platform::StringList loaded;
    common::LoadTestModeList(section, loaded);
    list->Clear();
    // Already in order of area: each goes to the end.
    for (const std::string& text : loaded.Items()) list->Insert(list->Count(), text);
  }
  const std::pair<const char*, int> surfaces[] = {{ini::kTestFiles, kListSelectedSurfaces},
                                                  {ini::kNoTestFiles, kListAvailableSurfaces}};
  // Surface lists are filled with Add, the same call an alphabetical move uses.
  for (const auto& [section, id] : surfaces) {
    ui::ListControl* list = GetList(id);
    if (list == nullptr) continue;
    platform::StringList loaded(true);
    common::LoadTestSurfaceList(section, loaded);
    for (const std::string& text : loaded.Items()) list->Add(text);
  }
  // Setting text from code goes through SetEditText, which clears the box's pending bit.
  SetEditText(kEditTestScreens, std::to_string(static_cast<uint32_t>(testScreens_)));
  SetEditText(kEditPicturePath, picturePath_);
  SetEditText(kEditMpegFile, mpegFile_);
}

void OptionsDialog::UpdateOptionButtons() {
  auto enable = [this](int id, bool on) {
    if (ui::Control* button = GetControl(id)) button->Enable(on);
  };
  const ui::ListControl* available = GetList(kListAvailableModes);
  const ui::ListControl* selected = GetList(kListSelectedModes);
  // Add is enabled only when the formatted size is in neither mode list and both sizes reach
  // kMinNewResolution.
  const std::string text = common::FormatTestMode({newWidth_, newHeight_});
  enable(kButtonAddMode, !Contains(available, text) && !Contains(selected, text) &&
                             newWidth_ >= kMinNewResolution && newHeight_ >= kMinNewResolution);
  enable(kButtonDeleteMode, HasSelection(selected));
  enable(kButtonSelectMode, HasSelection(available));
  enable(kButtonDeselectMode, HasSelection(selected));
  enable(kButtonSelectSurface, HasSelection(GetList(kListAvailableSurfaces)));
  enable(kButtonDeselectSurface, HasSelection(GetList(kListSelectedSurfaces)));
}

void OptionsDialog::MoveListItem(int from, int to, ListOrder order) {
  ui::ListControl* source = GetList(from);
  if (!HasSelection(source)) return;
  const int index = source->Selection();
  // A moved item holds 59 characters. A longer surface description cut to that would match no
  // surface any more and be dropped at the next save, so the move is refused and the item stays.
  if (source->At(index).size() >= kMoveTextBuffer) {
    ui::MessageBox(this,
                   platform::resources::LoadString(strings::kDescriptionTooLong, kMessageBuffer),
                   platform::resources::LoadString(strings::kProductName, kCaptionBuffer),
                   platform::kMbIconExclamation);
    return;
  }
  std::string text = source->At(index);
  source->Remove(index);
  // Clearing both selections before UpdateOptionButtons disables the move buttons until the user
  // picks again.
  source->Select(platform::StringList::kNone);
  // A target of 0 is the delete button's case: the removed item is not put anywhere.
  if (ui::ListControl* target = to == 0 ? nullptr : GetList(to)) {
    target->Select(platform::StringList::kNone);
    if (order == ListOrder::ByArea)
      InsertByArea(*target, std::move(text));
    else
      target->Add(std::move(text));
  }
  UpdateOptionButtons();
}

void OptionsDialog::AddNewResolution() {
  ui::ListControl* selected = GetList(kListSelectedModes);
  if (selected == nullptr) return;
  // This reads the members taken at kill-focus, not the edit boxes' current text.
  InsertByArea(*selected, common::FormatTestMode({newWidth_, newHeight_}));
  // The add button is disabled now (the mode is listed); the focus goes to the list that shows the
  // new mode rather than on to the next button, where Return would remove a mode.
  selected->SetFocus();
  UpdateOptionButtons();
}

int32_t OptionsDialog::ReadClampedInt(int edit, int32_t minimum, int32_t maximum) const {
  const ui::EditBox* box = GetEdit(edit);
  // A missing edit box gives -1, the same as unreadable text.
  return box == nullptr ? -1 : ClampedNumber(box->text(), minimum, maximum);
}

void OptionsDialog::SetEditText(int id, std::string text) {
  if (ui::EditBox* edit = GetEdit(id)) edit->SetText(std::move(text));
  // The bit is cleared after SetText, so an EN_CHANGE raised by setting text from code leaves
  // nothing pending.
  pendingEdits_ &= ~EditBit(id);
}

void OptionsDialog::TakeEdit(int id) {
  // The bit is cleared first, so a box that cannot be found is still no longer pending.
  pendingEdits_ &= ~EditBit(id);
  const ui::EditBox* edit = GetEdit(id);
  if (edit == nullptr) return;
  switch (id) {
    case kEditPicturePath:
      picturePath_ = edit->text();
      break;
    case kEditMpegFile:
      mpegFile_ = edit->text();
      break;
    case kEditTestScreens: {
      // Unreadable text keeps the previous count and out-of-range text is clamped. The box is then
      // rewritten with the value in use, so "abc" shows the old number again and "0" shows 1.
      int32_t number = ReadClampedInt(id, 1, kMaxTestScreens);
      if (number != -1) testScreens_ = number;
      SetEditText(id, std::to_string(static_cast<uint32_t>(testScreens_)));
      break;
    }
    case kEditNewWidth:
      // Unreadable text stores -1 here, which keeps Add disabled until the size is valid.
      newWidth_ = ReadClampedInt(id, 0, kMaxResolution);
      UpdateOptionButtons();
      break;
    case kEditNewHeight:
      newHeight_ = ReadClampedInt(id, 0, kMaxResolution);
      UpdateOptionButtons();
      break;
    default:
      break;
  }
}

void OptionsDialog::TakePendingEdits() {
  // Pending boxes are taken in kEdits order. Taking the test-screens box rewrites it, which clears
  // its bit again.
  for (int id : kEdits)
    if (pendingEdits_ & EditBit(id)) TakeEdit(id);
}

void OptionsDialog::BrowsePicturePath() {
  std::string path = picturePath_;
  // Only a result of 1 counts as a choice; any other result leaves the member and the box
  // unchanged.
  if (common::ChooseFolder(path, strings::kPicturePathTitle) != 1) return;
  picturePath_ = path;
  SetEditText(kEditPicturePath, std::move(path));
}

void OptionsDialog::BrowseMpegFile() {
  std::string path = mpegFile_;
  if (common::ChooseFile(path, true, strings::kMpegFilter, strings::kMpegTitle,
                         common::kOfnHideReadOnly) != 1)
    return;
  mpegFile_ = path;
  SetEditText(kEditMpegFile, std::move(path));
}

void OptionsDialog::SaveOptions() {
  // One press of OK is one change of the registry and one of the configuration file.
  common::SettingsBatch values;
  // The dialog's current rectangle is stored, so the next LoadOptions restores the window there.
  const auto position = common::WindowPositionBytes(common::DialogWindowRect(*this));
  values.SetBinary(settings::kOptions, settings::kWindow, position.data(), position.size());
  values.SetInt(settings::kBenchmark, settings::kNumberOfTestDraws, testScreens_);
  values.SetString(settings::kOptions, settings::kTestFilePath, picturePath_);
  values.SetString(settings::kVidprobe, settings::kMpegFile, mpegFile_);
  values.Commit();
  // Write results are not looked at: a file that cannot be written keeps its old content.
  auto items = [this](int id) {
    const ui::ListControl* list = GetList(id);
    return list != nullptr ? &list->items() : nullptr;
  };
  // The list items are passed in this order: selected modes, available modes, selected surfaces,
  // available surfaces. A missing list passes null.
  common::SaveTestSelection({items(kListSelectedModes), items(kListAvailableModes),
                             items(kListSelectedSurfaces), items(kListAvailableSurfaces)});
}

void OptionsDialog::OnCommand(int id, int notification) {
  if (EditBit(id) != 0) {
    // A change only marks the box as pending. The value is read at kill-focus or on OK, so
    // half-typed numbers are not clamped while the user types.
    if (notification == ui::EN_CHANGE) pendingEdits_ |= EditBit(id);
    if (notification == ui::EN_KILLFOCUS) TakeEdit(id);
    return;
  }
  if (IsOptionList(id)) {
    if (notification == ui::LBN_SELCHANGE) UpdateOptionButtons();
    return;
  }
  // Button ids act only on a click; any other notification is ignored.
  if (notification != ui::BN_CLICKED) return;
  switch (id) {
    case kButtonSelectMode:
      MoveListItem(kListAvailableModes, kListSelectedModes, ListOrder::ByArea);
      break;
    case kButtonDeselectMode:
      MoveListItem(kListSelectedModes, kListAvailableModes, ListOrder::ByArea);
      break;
    case kButtonSelectSurface:
      MoveListItem(kListAvailableSurfaces, kListSelectedSurfaces, ListOrder::Alphabetical);
      break;
    case kButtonDeselectSurface:
      MoveListItem(kListSelectedSurfaces, kListAvailableSurfaces, ListOrder::Alphabetical);
      break;
    case kButtonAddMode:
      AddNewResolution();
      break;
    case kButtonDeleteMode:
      // Deleting a mode is a move with no target list.
      MoveListItem(kListSelectedModes, 0, ListOrder::ByArea);
      break;
    case kButtonBrowsePath:
      BrowsePicturePath();
      break;
    case kButtonBrowseMpeg:
      BrowseMpegFile();
      break;
    case common::kHelpButton:
      common::ShowHelp(this, ui::HELP_CONTEXT, common::kHelpOptionsDialog);
      break;
    case ui::IDOK:
      // OK straight after typing: what the user typed last is what is saved.
      TakePendingEdits();
      // Saving comes before EndDialog, so the lists and window rectangle are read from the open
      // dialog.
      SaveOptions();
      EndDialog(ui::IDOK);
      break;
    default:
      ui::Dialog::OnCommand(id, notification);  // IDCANCEL and Escape: close, write nothing
      break;
  }
}

}  // namespace options
