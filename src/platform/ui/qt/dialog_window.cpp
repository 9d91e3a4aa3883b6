/*
 * Shows a Dialog model as a Qt dialog window and carries the user's input back into the model.
 * Build makes one widget per control through a table of per-kind entries (WidgetKindOf), connects
 * the input signals and copies the model's state into each widget. SyncDialog and SyncControl
 * later show model changes; they run with signals blocked and showing_ set, so the window does not
 * take its own updates for input. Input flows back through the Connect* handlers, UserTyped,
 * UserMovedCaret and Send. These recheck model_ and guard with a QPointer, because the model's
 * answer may detach or delete the window. Detach cuts the link to the model, after which the
 * handlers do nothing.
 */
#include "platform/ui/qt/dialog_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSvgRenderer>
#include <QTextBlock>
#include <QToolTip>
#include <QWindow>
#include <QtMath>
#include <algorithm>
#include <iterator>

#include "platform/strings.h"
#include "platform/ui/qt/qt_backend.h"
#include "platform/ui/qt/qt_text.h"
#include "platform/ui/ui_resources.h"

namespace ui::qt {
namespace {

constexpr int kIconMargin = 3;  // pixels between an icon button's edge and its icon
constexpr int kDefaultIconSize = 32;

// DefPushButton counts as a push button too when Return picks its target.
bool IsPushButton(ControlKind kind) {
  return kind == ControlKind::PushButton || kind == ControlKind::DefPushButton;
}

// Converts the control's dialog-unit rectangle to pixels with the dialog's base units.
QRect PixelRect(BaseUnits base, const ControlTemplate& c) {
  Rect r = DialogUnitsToPixels(base, c.x, c.y, c.cx, c.cy);
  return QRect(r.left, r.top, r.width(), r.height());
}

QByteArray Bytes(std::string_view data) {
  return QByteArray(data.data(), static_cast<qsizetype>(data.size()));
}

// In a menu the text after the tab shows in the shortcut column.
QString CloseText() {
  return platform::resources::CurrentLanguage() == platform::resources::Language::German
             ? QStringLiteral("&Schließen\tAlt+F4")
             : QStringLiteral("&Close\tAlt+F4");
}

// The widgets of the control kinds, made inside parent from the control's template. rect is the
// template's rectangle in pixels; a kind whose widget needs another size changes it.

QWidget* CreatePushButton(QWidget* parent, const ControlTemplate& c, QRect& rect) {
  auto* button = new QPushButton(parent);
  // Focus does not make a button default; Return is handled by PressReturn, because keyPressEvent
  // bypasses QDialog's own handling.
  button->setAutoDefault(false);
  button->setDefault(c.kind == ControlKind::DefPushButton);
  return button;
}

QWidget* CreateRadioButton(QWidget* parent, const ControlTemplate& c, QRect& rect) {
  auto* button = new QRadioButton(parent);
  button->setAutoExclusive(false);  // the model keeps each group exclusive
  return button;
}

QWidget* CreateCheckBox(QWidget* parent, const ControlTemplate& c, QRect& rect) {
  return new QCheckBox(parent);
}

QWidget* CreateEdit(QWidget* parent, const ControlTemplate& c, QRect& rect) {
  const uint32_t style = c.style;
  QWidget* widget = nullptr;
  if (style & kMultiline) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setTabChangesFocus(true);
    // A multiline edit wraps at the widget's width unless its style asks for either kind of
    // horizontal scrolling.
    bool wraps = (style & (kAutoHScroll | kHScroll)) == 0;
    edit->setLineWrapMode(wraps ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    edit->setVerticalScrollBarPolicy((style & kVScroll) ? Qt::ScrollBarAlwaysOn
                                                        : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy((style & kHScroll) ? Qt::ScrollBarAlwaysOn
                                                          : Qt::ScrollBarAlwaysOff);
    edit->setReadOnly(style & kReadOnly);
    // Read-only text still has a caret and a selection, moved by keys and mouse.
    if (style & kReadOnly)
      edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    edit->setUndoRedoEnabled(false);  // the log may be long; the edit box had one undo step
    // The result windows hold reports whose rules and columns line up in a fixed-width font, as
    // they do on paper.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The fixed font takes the dialog's point size so the report text matches the other controls
    // in size.
    fixed.setPointSizeF(parent->font().pointSizeF());
    edit->setFont(fixed);
    widget = edit;
  } else {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(style & kReadOnly);
    if (style & kNumber) {
      // Only digits pass; the empty string matches too, so the field can be cleared.
      edit->setValidator(
          new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    }
    widget = edit;
  }
  if (style & kReadOnly) {
    QPalette palette = widget->palette();
    // Read-only edits take the window's background colour instead of the usual input colour.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    widget->setPalette(palette);
  }
  return widget;
}

QWidget* CreateListBox(QWidget* parent, const ControlTemplate& c, QRect& rect) {
  auto* list = new QListWidget(parent);
  // Single selection only; ConnectListBox passes the current row to the model.
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list->setHorizontalScrollBarPolicy((c.style & kHScroll) ? Qt::ScrollBarAsNeeded
                                                          : Qt::ScrollBarAlwaysOff);
  return list;
}

QWidget* CreateComboBox(QWidget* parent, const ControlTemplate& c, QRect& rect) {
  auto* combo = new QComboBox(parent);
  // The template's height includes the dropped-down list; the closed box has its own.
  int closed = std::min(combo->sizeHint().height(), rect.height());
  int row = std::max(1, combo->fontMetrics().height() + 2);
  // Example: a 100-pixel template, a 24-pixel closed box and a 16-pixel font give rows of 18 and
  // (100 - 24) / 18 = 4 visible items; the box itself is 24 high.
  combo->setMaxVisibleItems(std::max(1, (rect.height() - closed) / row));
  rect.setHeight(closed);
  return combo;
}

QWidget* CreateText(QWidget* parent, const ControlTemplate& c, QRect& rect) {
  const uint32_t style = c.style;
  auto* label = new QLabel(parent);
  // Plain text, so markup in a caption shows as written.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  Qt::Alignment align = Qt::AlignLeft;
  if (style & kCenter) align = Qt::AlignHCenter;
  // With both kCenter and kRight set, right alignment wins because it is tested last.
  if (style & kRight) align = Qt::AlignRight;
  label->setAlignment(align | Qt::AlignTop);
  if (style & kBorder) label->setFrameStyle(QFrame::Box | QFrame::Plain);
  return label;
}

QWidget* CreateFrame(QWidget* parent, const ControlTemplate& c, QRect& rect) {
  auto* frame = new QFrame(parent);
  if (c.style & kHorizontal) {
    frame->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    // A horizontal rule is 2 pixels high whatever height the template gives it.
    rect.setHeight(std::max(2, std::min(rect.height(), 2)));
  } else {
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
  }
  frame->setLineWidth(1);
  frame->setMidLineWidth(0);
  return frame;
}

QWidget* CreateGroupBox(QWidget* parent, const ControlTemplate& c, QRect& rect) {
  return new QGroupBox(parent);
}

// Icons and bitmaps.
QWidget* CreatePicture(QWidget* parent, const ControlTemplate& c, QRect& rect) {
  auto* label = new QLabel(parent);
  label->setAlignment(Qt::AlignCenter);
  if (rect.isEmpty()) {
    // No size in the template: the picture's own (an icon's usual 32 pixels).
    QSize own(kDefaultIconSize, kDefaultIconSize);
    if (c.kind == ControlKind::Bitmap) {
      // A bitmap whose SVG declares a size takes that size; an icon, or a bitmap without one,
      // stays 32 by 32.
      if (auto svg = FindBitmap(c.text)) {
        QSvgRenderer renderer(Bytes(*svg));
        if (!renderer.defaultSize().isEmpty()) own = renderer.defaultSize();
      }
    }
    rect.setSize(own);
  }
  // The picture itself is set later by SyncPicture, once the label has its final size.
  return label;
}

}  // namespace

// Fits the SVG into size with its aspect kept and centred, drawn at pixelRatio device pixels per
// pixel; an invalid SVG or an empty size gives a null pixmap.
QPixmap RenderSvg(std::string_view svg, QSize size, qreal pixelRatio) {
  QSvgRenderer renderer(Bytes(svg));
  if (!renderer.isValid() || size.isEmpty()) return QPixmap();
  // An SVG without a declared size fills the whole box.
  QSizeF picture = renderer.defaultSize().isEmpty() ? QSizeF(size) : QSizeF(renderer.defaultSize());
  picture.scale(QSizeF(size), Qt::KeepAspectRatio);
  QImage image(QSize(qCeil(size.width() * pixelRatio), qCeil(size.height() * pixelRatio)),
               QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Example: size 32x32 at ratio 2 and an SVG of 40x20 scale to 32x16; the image is 64x64 and
    // the target is (0, 16, 64, 32).
    QRectF target((size.width() - picture.width()) / 2 * pixelRatio,
                  (size.height() - picture.height()) / 2 * pixelRatio, picture.width() * pixelRatio,
                  picture.height() * pixelRatio);
    renderer.render(&painter, target);
  }
  QPixmap pixmap = QPixmap::fromImage(image);
  // With the ratio set, Qt shows the 64-pixel image as 32 logical pixels.
  pixmap.setDevicePixelRatio(pixelRatio);
  return pixmap;
}

// An unknown name gives an empty icon; a known one gets pixmaps at six sizes, so each use has a
// close size to pick.
QIcon WindowIcon(std::string_view name) {
  QIcon icon;
  std::optional<std::string_view> svg = FindIcon(name);
  if (!svg) return icon;
  for (int side : {16, 24, 32, 48, 64, 128})
    icon.addPixmap(RenderSvg(*svg, QSize(side, side), 1.0));
  return icon;
}

DialogWindow::DialogWindow(QtBackend& backend, Dialog& dialog)
    : QDialog(nullptr), backend_(backend), model_(&dialog) {
  const DialogTemplate& t = dialog.layout();
  const uint32_t style = t.style;
  // kDsAppWindow makes a top-level window instead of a dialog; CustomizeWindowHint drops the
  // default title-bar buttons so only those the style names appear.
  Qt::WindowFlags flags = (style & kDsAppWindow) ? Qt::Window : Qt::Dialog;
  flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (style & kDsSysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (style & kDsMinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
  setWindowFlags(flags);
  setFont(QtBackend::DialogFont(t));
  setSizeGripEnabled(false);
  // Lets Of() find this window from the model; Detach clears it again.
  dialog.backendData = this;
  Build();
}

DialogWindow::~DialogWindow() {
  // A window still attached unhooks the model so the model does not point at a deleted window.
  if (model_ != nullptr) Detach();
}

DialogWindow* DialogWindow::Of(const Dialog& dialog) {
  return static_cast<DialogWindow*>(dialog.backendData);
}

// Repeated calls do nothing.
void DialogWindow::Detach() {
  if (model_ == nullptr) return;
  model_->backendData = nullptr;
  model_ = nullptr;
  for (Item& item : items_) {
    // Blocked signals and removed filters keep the widgets from reporting input for controls the
    // window no longer knows.
    item.widget->blockSignals(true);
    item.widget->removeEventFilter(this);
    item.control = nullptr;
  }
  // byWidget_ stays filled; ItemOfWidget returns null by checking model_ instead.
  byControl_.clear();
}

// What the window does for each kind of control, one entry a kind in the order of ControlKind:
// adding a kind of control is adding its entry.
struct DialogWindow::WidgetKind {
  ControlKind kind;
  // Makes the widget; it may change the rectangle the template gives it.
  QWidget* (*create)(QWidget* parent, const ControlTemplate& c, QRect& rect) = nullptr;
  // Hands the user's input on the widget to the model; null for a control without input.
  void (DialogWindow::*connectInput)(Item& item) = nullptr;
  // Shows the model's state of the control; null for a control without any.
  void (DialogWindow::*showState)(Item& item) = nullptr;
  bool takesFocus = false;
  bool labelsNext = false;  // its mnemonic moves the focus to the next control that takes it
  bool liesUnder = false;   // lies under the controls it surrounds, whatever the template's order
};

const DialogWindow::WidgetKind& DialogWindow::WidgetKindOf(ControlKind kind) {
  using K = ControlKind;
  using W = DialogWindow;
  static constexpr WidgetKind kKinds[] = {
      {.kind = K::PushButton,
       .create = CreatePushButton,
       .connectInput = &W::ConnectPushButton,
       .showState = &W::SyncPushButton,
       .takesFocus = true},
      {.kind = K::DefPushButton,
       .create = CreatePushButton,
       .connectInput = &W::ConnectPushButton,
       .showState = &W::SyncPushButton,
       .takesFocus = true},
      {.kind = K::RadioButton,
       .create = CreateRadioButton,
       .connectInput = &W::ConnectCheckable,
       .showState = &W::SyncCheckable,
       .takesFocus = true},
      {.kind = K::CheckBox,
       .create = CreateCheckBox,
       .connectInput = &W::ConnectCheckable,
       .showState = &W::SyncCheckable,
       .takesFocus = true},
      {.kind = K::Edit,
       .create = CreateEdit,
       .connectInput = &W::ConnectEdit,
       .showState = &W::SyncEdit,
       .takesFocus = true},
      {.kind = K::ListBox,
       .create = CreateListBox,
       .connectInput = &W::ConnectListBox,
       .showState = &W::SyncListBox,
       .takesFocus = true},
      {.kind = K::ComboBox,
       .create = CreateComboBox,
       .connectInput = &W::ConnectComboBox,
       .showState = &W::SyncComboBox,
       .takesFocus = true},
      {.kind = K::Text, .create = CreateText, .showState = &W::SyncText, .labelsNext = true},
      {.kind = K::Frame, .create = CreateFrame, .liesUnder = true},
      {.kind = K::GroupBox,
       .create = CreateGroupBox,
       .showState = &W::SyncGroupBox,
       .liesUnder = true},
      {.kind = K::Icon, .create = CreatePicture, .showState = &W::SyncPicture},
      {.kind = K::Bitmap, .create = CreatePicture, .showState = &W::SyncPicture},
  };
  // Together the two checks make kKinds[kind] the entry of that kind: one entry per kind, in enum
  // order, proved at compile time.
  static_assert(std::size(kKinds) == static_cast<size_t>(ControlKind::Bitmap) + 1,
                "an entry for every kind, Bitmap the last");
  static_assert(
      [] {
        for (size_t i = 0; i < std::size(kKinds); ++i) {
          if (kKinds[i].kind != static_cast<ControlKind>(i)) return false;
        }
        return true;
      }(),
      "the entries in the order of ControlKind");
  return kKinds[static_cast<size_t>(kind)];
}

void DialogWindow::Build() {
  const DialogTemplate& t = model_->layout();
  // The window's fixed client size is the template's size converted from dialog units.
  Rect client = DialogUnitsToPixels(backend_.LogicalBaseUnits(t), 0, 0, t.cx, t.cy);
  setFixedSize(client.width(), client.height());

  // All items exist before any widget is made; the maps and the edit handlers keep indexes into
  // items_.
  items_.reserve(model_->controls().size());
  for (const auto& control : model_->controls()) {
    Item item;
    item.control = control.get();
    items_.push_back(item);
  }
  for (size_t i = 0; i < items_.size(); ++i) {
    Item& item = items_[i];
    item.widget = CreateWidget(item);
    byControl_[item.control] = i;
    byWidget_[item.widget] = i;
    // The window watches each control widget's events for tooltips, edit focus and Return
    // (eventFilter).
    item.widget->installEventFilter(this);
  }
  // A text's mnemonic moves the focus to the next control that takes it, as labels do.
  for (size_t i = 0; i < items_.size(); ++i) {
    auto* label = qobject_cast<QLabel*>(items_[i].widget);
    // Only Text controls act as labels; a picture is a QLabel too but is skipped.
    if (label == nullptr || !WidgetKindOf(items_[i].control->kind()).labelsNext) continue;
    for (size_t j = i + 1; j < items_.size(); ++j) {
      if (WidgetKindOf(items_[j].control->kind()).takesFocus) {
        label->setBuddy(items_[j].widget);
        break;
      }
    }
  }
  // Frames and group boxes lie under the controls they surround, whatever the template's order.
  for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
    // Lowering in reverse leaves the first such control lowest: with a frame at index 1 and a
    // group box at 3, the group box is lowered first, then the frame beneath it.
    if (WidgetKindOf(it->control->kind()).liesUnder) it->widget->lower();
  }
  for (Item& item : items_) {
    // Handlers are connected before the first sync, but SyncControl blocks signals, so this sync
    // sends nothing to the model.
    if (auto connectInput = WidgetKindOf(item.control->kind()).connectInput) {
      (this->*connectInput)(item);
    }
    SyncControl(*item.control);
  }
  SyncDialog();
}

QWidget* DialogWindow::CreateWidget(Item& item) {
  const DialogTemplate& t = model_->layout();
  const ControlTemplate& c = item.control->layout();
  const WidgetKind& kind = WidgetKindOf(c.kind);
  QRect rect = PixelRect(backend_.LogicalBaseUnits(t), c);
  QWidget* widget = kind.create(this, c, rect);
  Qt::FocusPolicy focus = Qt::NoFocus;
  // Focusable kinds take Tab focus only with kTabStop; without it they still take focus by a
  // click.
  if (kind.takesFocus) focus = (c.style & kTabStop) ? Qt::StrongFocus : Qt::ClickFocus;
  widget->setFocusPolicy(focus);
  // The geometry is set after create, which may have changed rect.
  widget->setGeometry(rect);
  return widget;
}

void DialogWindow::ConnectPushButton(Item& item) {
  const int id = item.control->id();
  // Captures the control id, not the item; the model is looked up only when the click arrives.
  connect(static_cast<QPushButton*>(item.widget), &QPushButton::clicked, this, [this, id] {
    if (model_ != nullptr) Send(id, BN_CLICKED);
  });
}

void DialogWindow::ConnectCheckable(Item& item) {
  const int id = item.control->id();
  auto* button = static_cast<QAbstractButton*>(item.widget);
  connect(button, &QAbstractButton::clicked, this, [this, id, button](bool checked) {
    if (model_ == nullptr) return;
    Button* model = model_->GetButton(id);
    if (model == nullptr) return;
    // A radio button is checked by a click, even a click on a checked one.
    if (model->kind() == ControlKind::RadioButton) checked = true;
    model->SetCheck(checked);
    {
      // Sets the widget back to the model's state without emitting its signals again.
      QSignalBlocker block(button);
      button->setChecked(model->checked());
    }
    Send(id, BN_CLICKED);
  });
}

void DialogWindow::ConnectEdit(Item& item) {
  QWidget* widget = item.widget;
  // The handlers keep the item's index and read items_ when the signal fires, so they see the
  // item's state at that moment.
  size_t index = byWidget_.at(widget);
  if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
    // textChanged also fires on text set by the program, but SyncControl blocks signals while it
    // writes; QLineEdit's textEdited fires only for the user's edits.
    connect(edit, &QPlainTextEdit::textChanged, this, [this, index] {
      if (model_ != nullptr) UserTyped(items_[index]);
    });
    connect(edit, &QPlainTextEdit::cursorPositionChanged, this, [this, index] {
      if (model_ != nullptr) UserMovedCaret(items_[index]);
    });
    connect(edit, &QPlainTextEdit::selectionChanged, this, [this, index] {
      if (model_ != nullptr) UserMovedCaret(items_[index]);
    });
  } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    connect(line, &QLineEdit::textEdited, this, [this, index] {
      if (model_ != nullptr) UserTyped(items_[index]);
    });
    connect(line, &QLineEdit::cursorPositionChanged, this, [this, index] {
      if (model_ != nullptr) UserMovedCaret(items_[index]);
    });
    connect(line, &QLineEdit::selectionChanged, this, [this, index] {
      if (model_ != nullptr) UserMovedCaret(items_[index]);
    });
  }
}

void DialogWindow::ConnectListBox(Item& item) {
  const int id = item.control->id();
  auto* list = static_cast<QListWidget*>(item.widget);
  connect(list, &QListWidget::currentRowChanged, this, [this, id](int row) {
    // A negative row comes from clearing the list, not from the user choosing one.
    if (model_ == nullptr || row < 0) return;
    if (ListControl* model = model_->GetList(id)) {
      model->UserSelect(row);
      backend_.EndFinishedLoops();
    }
  });
  connect(list, &QListWidget::itemDoubleClicked, this, [this, id] {
    if (model_ != nullptr) Send(id, LBN_DBLCLK);
  });
}

void DialogWindow::ConnectComboBox(Item& item) {
  const int id = item.control->id();
  auto* combo = static_cast<QComboBox*>(item.widget);
  // Index -1 comes from clearing the box and is not passed to the model.
  connect(combo, &QComboBox::currentIndexChanged, this, [this, id](int index) {
    if (model_ == nullptr || index < 0) return;
    if (ListControl* model = model_->GetList(id)) {
      model->UserSelect(index);
      backend_.EndFinishedLoops();
    }
  });
}

// Returns null once detached, so later events pass through untouched.
DialogWindow::Item* DialogWindow::ItemOfWidget(const QObject* widget) {
  auto it = byWidget_.find(widget);
  return it == byWidget_.end() || model_ == nullptr ? nullptr : &items_[it->second];
}

DialogWindow::Item* DialogWindow::ItemOfControl(const Control& control) {
  auto it = byControl_.find(&control);
  return it == byControl_.end() ? nullptr : &items_[it->second];
}

QWidget* DialogWindow::WidgetOf(const Control& control) const {
  auto it = byControl_.find(&control);
  return it == byControl_.end() ? nullptr : items_[it->second].widget;
}

// ---------------------------------------------------------------------------------------------
// The model shown

void DialogWindow::SyncDialog() {
  if (model_ == nullptr) return;
  // showing_ stays true until the function returns, on every path.
  QScopedValueRollback showing(showing_, true);
  setWindowTitle(FromAnsi(model_->caption()));
  // The icon is rendered again only when its name changes.
  if (model_->icon() != shownIcon_) {
    shownIcon_ = model_->icon();
    setWindowIcon(WindowIcon(shownIcon_));
  }
  setEnabled(model_->enabled());
  Rect rect = model_->WindowRect();
  // The model's place is converted with ToLogicalPoint, the reverse of what moveEvent does with
  // ToDevicePoint.
  const QPoint place = ToLogicalPoint(QPoint(rect.left, rect.top));
  if (frameGeometry().topLeft() != place) {
    // placing_ tells moveEvent that this move came from the model and must not be written back.
    placing_ = true;
    move(place);
    placing_ = false;
  }
  SyncTooltips();
}

void DialogWindow::SyncTooltips() {
  for (Item& item : items_) {
    QString tip;
    if (model_->tooltipsActive()) {
      // When several tools name one control, the last one wins; with tooltips inactive, each tip
      // is cleared.
      for (const Dialog::Tool& tool : model_->tools())
        if (tool.controlId == item.control->id()) tip = FromAnsi(tool.text);
    }
    item.widget->setToolTip(tip);
  }
}

void DialogWindow::SyncControl(const Control& control) {
  Item* item = ItemOfControl(control);
  if (item == nullptr) return;
  // showing_ makes eventFilter ignore focus changes caused by disabling or hiding the widget.
  QScopedValueRollback showing(showing_, true);
  QWidget* widget = item->widget;
  // Signals stay blocked, so setting the widget's state is not taken for user input.
  QSignalBlocker block(widget);
  widget->setEnabled(control.enabled());
  widget->setVisible(control.visible());
  // Kinds without a showState entry, such as frames, get only enabled and visible.
  if (auto showState = WidgetKindOf(control.kind()).showState) (this->*showState)(*item);
}

void DialogWindow::SyncCheckable(Item& item) {
  const auto& button = static_cast<const Button&>(*item.control);
  auto* widget = static_cast<QAbstractButton*>(item.widget);
  widget->setText(FromAnsi(button.text()));
  widget->setChecked(button.checked());
}

void DialogWindow::SyncPushButton(Item& item) {
  const auto& button = static_cast<const Button&>(*item.control);
  auto* widget = static_cast<QAbstractButton*>(item.widget);
  std::optional<std::string_view> svg;
  if (!button.icon().empty()) svg = FindIcon(button.icon());
  if (svg) {
    // Rendered again only when the icon name changes, not when the button is resized.
    if (item.shownIcon != button.icon()) {
      QSize inside =
          widget->size().shrunkBy(QMargins(kIconMargin, kIconMargin, kIconMargin, kIconMargin));
      // Example: a 40x30 button leaves 34x24 inside the 3-pixel margins, so the icon is 24 pixels
      // square; it never goes below 8.
      int side = std::max(8, std::min(inside.width(), inside.height()));
      widget->setIcon(QIcon(RenderSvg(*svg, QSize(side, side), devicePixelRatioF())));
      widget->setIconSize(QSize(side, side));
      item.shownIcon = button.icon();
    }
    // An icon button shows no text; its text without the mnemonic becomes the accessible name.
    widget->setText(QString());
    widget->setAccessibleName(StripMnemonics(FromAnsi(button.text())));
  } else {
    // Going back to text drops the shown icon once.
    if (!item.shownIcon.empty()) {
      widget->setIcon(QIcon());
      item.shownIcon.clear();
    }
    widget->setText(FromAnsi(button.text()));
  }
}

void DialogWindow::SyncEdit(Item& item) {
  auto& edit = static_cast<EditBox&>(*item.control);
  if (auto* multiline = qobject_cast<QPlainTextEdit*>(item.widget)) {
    SyncMultilineEdit(item, multiline);
    return;
  }
  auto* line = static_cast<QLineEdit*>(item.widget);
  // TakeChange consumes the model's pending change; text is copied only after a replace or append
  // that differs, so an unchanged field keeps its caret.
  EditBox::Change change = edit.TakeChange();
  QString text = FromAnsi(edit.text());
  if ((change.replaced || change.appended > 0) && line->text() != text) line->setText(text);
  auto [start, end] = edit.Selection();
  int from = static_cast<int>(start), to = static_cast<int>(end);
  // With a selection both ends must match; without one, the model's selection must be empty and
  // sit at the caret.
  bool same = line->hasSelectedText() ? line->selectionStart() == from && line->selectionEnd() == to
                                      : from == to && line->cursorPosition() == to;
  if (!same) {
    if (from == to)
      line->setCursorPosition(to);
    else
      line->setSelection(from, to - from);
  }
  // A single-line field does no scrolling here, so pending scroll requests are just marked as
  // seen.
  item.scrollsSeen = edit.scrollRequests();
  // updateRequests is a counter; any change since the last sync forces an immediate repaint.
  if (edit.updateRequests() != item.updatesSeen) {
    item.updatesSeen = edit.updateRequests();
    line->repaint();
  }
}

namespace {

// Positions in an edit box: the model counts characters of its CR LF text; the widget counts
// characters of its lines, each line break one character. Lines correspond one to one.
int ToWidgetPosition(const EditBox& edit, const QTextDocument& document, size_t position) {
  // Finds the model line and column, then the block with the same number; the column is clamped
  // short of the block's separator, so a position inside a line break lands at that line's end.
  int line = edit.LineFromChar(position);
  int column = static_cast<int>(position) - edit.LineIndex(line);
  QTextBlock block = document.findBlockByNumber(line);
  // A line past the last block maps to the document's end; characterCount includes a final
  // paragraph separator, hence the minus one.
  if (!block.isValid()) return document.characterCount() - 1;
  return block.position() + std::clamp(column, 0, block.length() - 1);
}

// The reverse of ToWidgetPosition: the block number is the model line, and the column is clamped
// to that line's length.
size_t ToModelPosition(const EditBox& edit, const QTextDocument& document, int position) {
  QTextBlock block = document.findBlock(position);
  if (!block.isValid()) return edit.size();
  int start = edit.LineIndex(block.blockNumber());
  if (start < 0) return edit.size();
  int column = std::clamp(position - block.position(), 0, edit.LineLength(block.blockNumber()));
  return std::min(edit.size(), static_cast<size_t>(start + column));
}

}  // namespace

void DialogWindow::SyncMultilineEdit(Item& item, QPlainTextEdit* widget) {
  auto& edit = static_cast<EditBox&>(*item.control);
  QTextDocument& document = *widget->document();
  QScrollBar* vertical = widget->verticalScrollBar();
  QScrollBar* horizontal = widget->horizontalScrollBar();
  // The scroll positions are read before any change so they can be restored afterwards.
  const int top = vertical->value(), left = horizontal->value();
  bool keepView = true;

  EditBox::Change change = edit.TakeChange();
  if (change.replaced) {
    item.heldCr = false;
    // heldCr starts over because the whole text is converted afresh.
    QString shown = ToWidgetLines(edit.text(), &item.heldCr);
    QString now = document.toRawText();
    // toRawText separates blocks with U+2029; replacing it lets an unchanged text compare equal,
    // so that text keeps its caret and view.
    now.replace(QChar::ParagraphSeparator, QChar(u'\n'));
    if (now != shown) {
      widget->setPlainText(shown);  // a new text shows from its start
      keepView = false;
    }
  } else if (change.appended > 0) {
    std::string_view text = edit.text();
    // Only the appended tail is converted; heldCr carries the conversion's state from the last
    // piece to this one.
    QString added = ToWidgetLines(text.substr(text.size() - change.appended), &item.heldCr);
    if (!added.isEmpty()) {
      // Inserting at the end keeps the existing document, caret and scroll, which setPlainText
      // would reset.
      QTextCursor end(&document);
      end.movePosition(QTextCursor::End);
      end.insertText(added);
    }
  }

  auto [start, stop] = edit.Selection();
  // The model's start becomes the anchor and its end the caret.
  int anchor = ToWidgetPosition(edit, document, start);
  int caret = ToWidgetPosition(edit, document, stop);
  QTextCursor cursor = widget->textCursor();
  if (cursor.anchor() != anchor || cursor.position() != caret) {
    cursor.setPosition(anchor);
    cursor.setPosition(caret, QTextCursor::KeepAnchor);
    widget->setTextCursor(cursor);
  }
  // scrollRequests counts the program's scroll requests; a new one brings the caret into view.
  if (edit.scrollRequests() != item.scrollsSeen) {
    item.scrollsSeen = edit.scrollRequests();
    widget->ensureCursorVisible();
  } else if (keepView) {
    // The program's changes do not scroll the view; only its ScrollCaret does.
    vertical->setValue(top);
    horizontal->setValue(left);
  }
  if (edit.updateRequests() != item.updatesSeen) {
    item.updatesSeen = edit.updateRequests();
    widget->viewport()->repaint();  // the text is painted by the viewport, not the frame
  }
}

void DialogWindow::SyncComboBox(Item& item) {
  const auto& list = static_cast<const ListControl&>(*item.control);
  const int count = list.Count();
  auto* combo = static_cast<QComboBox*>(item.widget);
  bool same = combo->count() == count;
  // Compares the items in order and stops at the first difference.
  for (int i = 0; same && i < count; ++i) same = combo->itemText(i) == FromAnsi(list.At(i));
  if (!same) {
    // A different list is rebuilt entirely; SyncControl's blocked signals keep the rebuild and the
    // selection from coming back as user input.
    combo->clear();
    for (int i = 0; i < count; ++i) combo->addItem(FromAnsi(list.At(i)));
  }
  if (combo->currentIndex() != list.Selection()) combo->setCurrentIndex(list.Selection());
}

void DialogWindow::SyncListBox(Item& item) {
  const auto& list = static_cast<const ListControl&>(*item.control);
  const int count = list.Count();
  auto* widget = static_cast<QListWidget*>(item.widget);
  bool same = widget->count() == count;
  for (int i = 0; same && i < count; ++i) same = widget->item(i)->text() == FromAnsi(list.At(i));
  if (!same) {
    widget->clear();
    for (int i = 0; i < count; ++i) widget->addItem(FromAnsi(list.At(i)));
  }
  if (widget->currentRow() != list.Selection()) {
    // A negative selection clears both the current row and the highlight.
    if (list.Selection() < 0) {
      widget->setCurrentRow(-1);
      widget->clearSelection();
    } else {
      widget->setCurrentRow(list.Selection());
    }
  }
}

void DialogWindow::SyncText(Item& item) {
  auto* label = static_cast<QLabel*>(item.widget);
  QString text = FromAnsi(item.control->text());
  // With a buddy the '&' makes a shortcut to it; without one QLabel would show the '&' itself, so
  // it is stripped.
  label->setText(label->buddy() != nullptr ? text : StripMnemonics(text));
}

void DialogWindow::SyncGroupBox(Item& item) {
  static_cast<QGroupBox*>(item.widget)->setTitle(FromAnsi(item.control->text()));
}

void DialogWindow::SyncPicture(Item& item) {
  const Control& control = *item.control;
  // Skipped when the same picture already shows; an empty name is checked every time.
  if (item.shownIcon == control.text() && !item.shownIcon.empty()) return;
  auto* label = static_cast<QLabel*>(item.widget);
  std::optional<std::string_view> svg =
      control.kind() == ControlKind::Icon ? FindIcon(control.text()) : FindBitmap(control.text());
  if (svg) {
    // Rendered at the label's size, set in CreatePicture, and at the screen's pixel ratio.
    label->setPixmap(RenderSvg(*svg, label->size(), devicePixelRatioF()));
    item.shownIcon = control.text();
  } else {
    label->clear();
    // An unknown name clears the picture.
    item.shownIcon.clear();
  }
}

// ---------------------------------------------------------------------------------------------
// The user's input into the model

bool DialogWindow::Send(int id, int notification) {
  if (model_ == nullptr) return false;
  // The command may close and delete this window; the QPointer shows whether it still exists.
  QPointer<DialogWindow> self(this);
  model_->SendCommand(id, notification);
  if (self.isNull()) return false;
  backend_.EndFinishedLoops();
  // True only when the window survived and is still attached, so callers know they may still touch
  // the model.
  return !self.isNull() && model_ != nullptr;
}

void DialogWindow::SystemCommand(int id) {
  if (model_ == nullptr) return;
  QPointer<DialogWindow> self(this);
  // The id travels as the message's first parameter.
  model_->Dispatch({WM_SYSCOMMAND, static_cast<uintptr_t>(id), 0});
  if (!self.isNull()) backend_.EndFinishedLoops();
}

void DialogWindow::UserTyped(Item& item) {
  auto* edit = static_cast<EditBox*>(item.control);
  std::string text;
  if (auto* multiline = qobject_cast<QPlainTextEdit*>(item.widget)) {
    // The widget's line breaks are converted back to the model's; heldCr is cleared because the
    // text now comes from the widget.
    text = FromWidgetLines(multiline->document()->toRawText());
    item.heldCr = false;
  } else {
    text = ToAnsi(static_cast<QLineEdit*>(item.widget)->text());
  }
  QPointer<DialogWindow> self(this);
  Control* control = item.control;
  edit->UserEdited(std::move(text));  // the dialog gets EN_CHANGE
  // UserEdited may detach or delete the window, or remove this control; any of these ends the
  // handling.
  if (self.isNull() || model_ == nullptr || ItemOfControl(*control) == nullptr) return;
  // The widget shows the user's text already; what the program changed in answer has been shown.
  edit->TakeChange();
  // The item is looked up again through the control after the model's answer.
  UserMovedCaret(*ItemOfControl(*control));
  backend_.EndFinishedLoops();
}

void DialogWindow::UserMovedCaret(Item& item) {
  auto* edit = static_cast<EditBox*>(item.control);
  size_t start = 0, end = 0;
  if (auto* multiline = qobject_cast<QPlainTextEdit*>(item.widget)) {
    QTextCursor cursor = multiline->textCursor();
    QTextDocument& document = *multiline->document();
    start = ToModelPosition(*edit, document, cursor.anchor());
    end = ToModelPosition(*edit, document, cursor.position());
  } else {
    auto* line = static_cast<QLineEdit*>(item.widget);
    if (line->hasSelectedText()) {
      start = static_cast<size_t>(line->selectionStart());
      end = static_cast<size_t>(line->selectionEnd());
    } else {
      start = end = static_cast<size_t>(line->cursorPosition());
    }
  }
  // The model keeps the caret at the selection's end.
  if (start > end) std::swap(start, end);
  // An unchanged selection is not written, so the model never sees moves that changed nothing.
  if (edit->Selection() == std::make_pair(start, end)) return;
  // writingModel_ is true only while the selection is written into the model.
  writingModel_ = true;
  edit->SetSelection(start, end);
  writingModel_ = false;
}

void DialogWindow::PressReturn() {
  if (model_ == nullptr) return;
  // Return's target is a focused push button, else the first DefPushButton, else IDOK.
  int id = IDOK;
  Item* focused = ItemOfWidget(focusWidget());
  if (focused != nullptr && IsPushButton(focused->control->kind())) {
    id = focused->control->id();
  } else {
    for (const auto& control : model_->controls()) {
      if (control->kind() == ControlKind::DefPushButton) {
        id = control->id();
        break;
      }
    }
  }
  Control* target = model_->GetControl(id);
  // A disabled or hidden target beeps instead of clicking; an id with no control is still sent.
  if (target != nullptr && (!target->enabled() || !target->visible())) {
    QApplication::beep();
    return;
  }
  Send(id, BN_CLICKED);
}

void DialogWindow::PressEscape() {
  Send(IDCANCEL, BN_CLICKED);
}

bool DialogWindow::SystemMenuKey(QChar letter) {
  // A disabled window takes no system-menu keys; false lets the key go on.
  if (model_ == nullptr || !isEnabled()) return false;
  for (const Dialog::MenuItem& item : model_->systemMenu()) {
    // Letters compare in lower case; the first item with a matching mnemonic runs.
    if (MnemonicLetter(FromAnsi(item.text)) == letter.toLower()) {
      SystemCommand(item.id);
      return true;
    }
  }
  return false;
}

void DialogWindow::ShowSystemMenu(const QPoint& globalPos) {
  if (model_ == nullptr) return;
  QMenu menu(this);
  for (const Dialog::MenuItem& item : model_->systemMenu()) {
    QAction* action = menu.addAction(FromAnsi(item.text));
    // The command id rides on the action and comes back from exec.
    action->setData(item.id);
  }
  QAction* close = nullptr;
  // kDsSysMenu adds Close after the program's items, with a separator only when items come before
  // it.
  if (model_->layout().style & kDsSysMenu) {
    if (!menu.isEmpty()) menu.addSeparator();
    close = menu.addAction(CloseText());
  }
  if (menu.isEmpty()) return;
  QPointer<DialogWindow> self(this);
  // exec runs its own event loop; the window may be gone when it returns.
  QAction* chosen = menu.exec(globalPos);
  if (self.isNull() || chosen == nullptr || model_ == nullptr) return;
  // Close acts as Escape, so the dialog decides through IDCANCEL.
  if (chosen == close)
    PressEscape();
  else
    SystemCommand(chosen->data().toInt());
}

// ---------------------------------------------------------------------------------------------
// Events

void DialogWindow::keyPressEvent(QKeyEvent* event) {
  // The keypad flag is dropped so keypad Enter counts as Return.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (modifiers == Qt::NoModifier) {
    switch (event->key()) {
      case Qt::Key_Escape:
        event->accept();
        PressEscape();
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        event->accept();
        PressReturn();
        return;
      default:
        break;
    }
  }
  QWidget::keyPressEvent(event);  // not QDialog's: it would reject() or click by itself
}

void DialogWindow::closeEvent(QCloseEvent* event) {
  // The window's close button: the dialog decides (IDCANCEL), the window stays until it ends.
  event->ignore();
  if (model_ != nullptr) PressEscape();
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event) {
  // A right click on the window shows the system menu.
  ShowSystemMenu(event->globalPos());
}

void DialogWindow::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  // Moves the model made (placing_) and moves of a hidden window are not written back.
  if (model_ == nullptr || placing_ || !isVisible()) return;
  const QPoint where = frameGeometry().topLeft();
  Rect rect = model_->WindowRect();
  // A model position between two of Qt's pixels stays as the model has it.
  if (where == ToLogicalPoint(QPoint(rect.left, rect.top))) return;
  // The user (or the window manager) moved the window: the model follows.
  const QPoint device = ToDevicePoint(where);
  // placing_ keeps any move the model makes in answer from being written back again.
  placing_ = true;
  model_->MoveWindow(device.x(), device.y());
  placing_ = false;
}

bool DialogWindow::eventFilter(QObject* watched, QEvent* event) {
  Item* item = ItemOfWidget(watched);
  if (item == nullptr) return QDialog::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::ToolTip:
      // The tooltip is swallowed when tooltips are off or the control has no tip, and any tip
      // already shown is hidden.
      if (!model_->tooltipsActive() || item->widget->toolTip().isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
      }
      break;
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
      // The focus that leaves a control the program disables or hides is not the user's move.
      if (item->control->kind() != ControlKind::Edit || showing_) break;
      auto reason = static_cast<QFocusEvent*>(event)->reason();
      // Focus taken by a popup, such as the context menu, is not reported.
      if (reason == Qt::PopupFocusReason) break;
      // Only edits report focus, as EN_SETFOCUS or EN_KILLFOCUS.
      Send(item->control->id(), event->type() == QEvent::FocusIn ? EN_SETFOCUS : EN_KILLFOCUS);
      break;
    }
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
      if (!isReturn || item->control->kind() != ControlKind::Edit) break;
      const uint32_t style = item->control->style();
      // Return in a multiline edit makes a new line only when the edit wants it (or with Ctrl).
      if ((style & kMultiline) && !(style & kWantReturn) &&
          !(key->modifiers() & Qt::ControlModifier)) {
        PressReturn();
        // Consumed so the edit does not insert the line break.
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace ui::qt
