// The Options dialog: the conditions of the benchmark and of the MPEG tests. It edits copies of
// the test-picture directory, the MPEG test file, the number of test pictures and the test
// resolution and test surface selections, and writes them back to the settings key and the
// configuration file only when the user closes it with OK.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ui/ui.h"

namespace options {

// Control ids.
inline constexpr int kEditPicturePath = 1041;
inline constexpr int kEditMpegFile = 1042;
inline constexpr int kListAvailableModes = 1043;
inline constexpr int kEditNewWidth = 1044;
inline constexpr int kListSelectedModes = 1045;
inline constexpr int kEditNewHeight = 1046;
inline constexpr int kEditTestScreens = 1047;
inline constexpr int kListAvailableSurfaces = 1048;
inline constexpr int kListSelectedSurfaces = 1049;
inline constexpr int kButtonBrowsePath = 3;
inline constexpr int kButtonBrowseMpeg = 4;
inline constexpr int kButtonSelectMode = 5;
inline constexpr int kButtonDeselectMode = 6;
inline constexpr int kButtonAddMode = 7;
inline constexpr int kButtonDeleteMode = 8;
inline constexpr int kButtonSelectSurface = 10;
inline constexpr int kButtonDeselectSurface = 11;

// The bounds of the numbers the user types.
inline constexpr int32_t kMaxTestScreens = 9999;
inline constexpr int32_t kMaxResolution = 9999;
// The smallest width and height a new test resolution may have.
inline constexpr int32_t kMinNewResolution = 16;

// A moved list item holds at most this many characters.
inline constexpr size_t kMoveTextBuffer = 60;

// A text read as a signed decimal number: blanks around it are ignored, then an optional sign and
// at least one digit, and nothing else. A number outside minimum..maximum is raised or lowered to
// the nearer bound (also beyond 32 bits). -1 when the text is not a number.
int32_t ClampedNumber(std::string_view text, int32_t minimum, int32_t maximum);

// Where the items are placed when they are added to a list.
enum class ListOrder { ByArea, Alphabetical };

class OptionsDialog : public ui::Dialog {
 public:
  OptionsDialog();

  // What the dialog holds now (tests look at it).
  int32_t testScreens() const { return testScreens_; }
  int32_t newWidth() const { return newWidth_; }
  int32_t newHeight() const { return newHeight_; }
  const std::string& picturePath() const { return picturePath_; }
  const std::string& mpegFile() const { return mpegFile_; }

 protected:
  bool OnInitDialog() override;
  void OnCommand(int id, int notification) override;

 private:
  void LoadOptions();
  void FillControls();
  void SaveOptions();
  void UpdateOptionButtons();
  // Moves the selected item of list from into list to (0: into no list, the item is deleted).
  void MoveListItem(int from, int to, ListOrder order);
  void AddNewResolution();
  int32_t ReadClampedInt(int edit, int32_t minimum, int32_t maximum) const;
  // An edit box's text enters the dialog's values, as when the edit loses the focus.
  void TakeEdit(int id);
  // The edits typed into since their text last entered the values: as OK closes the dialog,
  // the user's last typing counts even when the focus has not left the edit yet.
  void TakePendingEdits();
  void BrowsePicturePath();
  void BrowseMpegFile();
  void SetEditText(int id, std::string text);

  int32_t testScreens_ = 100;
  int32_t newWidth_ = -1;
  int32_t newHeight_ = -1;
  std::string picturePath_;
  std::string mpegFile_;
  uint32_t pendingEdits_ = 0;  // one bit an edit, by its position in kEdits
};

}  // namespace options
