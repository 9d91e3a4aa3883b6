// The window of one open dialog: a QDialog with a widget for each control of the model.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/ui.h"

class QPlainTextEdit;

namespace ui::qt {

class QtBackend;

// An SVG document drawn to fit size (keeping its proportions, centred), sharp at the screen's
// pixel ratio; a null pixmap when the document is not valid.
QPixmap RenderSvg(std::string_view svg, QSize size, qreal pixelRatio);
// An icon resource for a window: drawn at the usual icon sizes.
QIcon WindowIcon(std::string_view name);

class DialogWindow : public QDialog {
 public:
  DialogWindow(QtBackend& backend, Dialog& dialog);
  ~DialogWindow() override;

  static DialogWindow* Of(const Dialog& dialog);
  Dialog* model() const { return model_; }
  // The model's dialog closes: from now on the window hands nothing back.
  void Detach();

  // The model changed: show it.
  void SyncDialog();
  void SyncControl(const Control& control);
  // True while the window itself writes into the model (the notices that causes are not shown
  // again).
  bool writingModel() const { return writingModel_; }

  QWidget* WidgetOf(const Control& control) const;

  // Keyboard: Return (the focused push button, else the default button, else IDOK) and Escape.
  void PressReturn();
  void PressEscape();
  // Alt with a letter: the system menu entry whose mnemonic it is; true when one took it.
  bool SystemMenuKey(QChar letter);
  // The system menu as a popup at a global position.
  void ShowSystemMenu(const QPoint& globalPos);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Item {
    Control* control = nullptr;
    QWidget* widget = nullptr;
    std::string shownIcon;     // push buttons and pictures: what the widget shows now
    bool heldCr = false;       // multiline edits: a CR at the end not shown yet
    uint64_t scrollsSeen = 0;  // edits: ScrollCaret requests handled
    uint64_t updatesSeen = 0;  // edits: UpdateNow requests handled
  };

  // How the window makes, connects and shows the widget of each kind of control: one table
  // (dialog_window.cpp).
  struct WidgetKind;
  static const WidgetKind& WidgetKindOf(ControlKind kind);

  void Build();
  QWidget* CreateWidget(Item& item);
  // The user's input on a widget to the model, for the kinds of control that take input.
  void ConnectPushButton(Item& item);
  void ConnectCheckable(Item& item);  // radio buttons and check boxes
  void ConnectEdit(Item& item);
  void ConnectListBox(Item& item);
  void ConnectComboBox(Item& item);
  // The model's state of a control to its widget, for each kind of control that has some.
  void SyncPushButton(Item& item);
  void SyncCheckable(Item& item);
  void SyncEdit(Item& item);
  void SyncMultilineEdit(Item& item, QPlainTextEdit* edit);
  void SyncListBox(Item& item);
  void SyncComboBox(Item& item);
  void SyncText(Item& item);
  void SyncGroupBox(Item& item);
  void SyncPicture(Item& item);  // icons and bitmaps
  void SyncTooltips();
  void UserTyped(Item& item);
  void UserMovedCaret(Item& item);
  Item* ItemOfWidget(const QObject* widget);
  Item* ItemOfControl(const Control& control);
  // Hands a command to the dialog, then lets ending modal loops end. False when the window has
  // gone meanwhile (the caller must not touch it).
  bool Send(int id, int notification);
  void SystemCommand(int id);

  QtBackend& backend_;
  Dialog* model_;
  std::vector<Item> items_;
  std::unordered_map<const Control*, size_t> byControl_;
  std::unordered_map<const QObject*, size_t> byWidget_;
  bool writingModel_ = false;
  bool placing_ = false;
  bool showing_ = false;  // inside SyncDialog or SyncControl
  std::string shownIcon_;
};

}  // namespace ui::qt
