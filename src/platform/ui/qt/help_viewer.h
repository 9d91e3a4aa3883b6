// The help viewer: one window that shows a help file's topics, opened at a context number.
// Links written href="context:<number>" lead to other topics; Back and Forward go through the
// topics seen. It is a window of its own, not kept above any dialog, so that the modal dialogs
// that ask for help do not block it.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QTextBrowser>
#include <string>

#include "platform/ui/help_file.h"

class QPushButton;

namespace ui::qt {

class HelpBrowser : public QTextBrowser {
 public:
  explicit HelpBrowser(QWidget* parent) : QTextBrowser(parent) {}
  void SetFile(const HelpFile* file) { file_ = file; }
  QVariant loadResource(int type, const QUrl& url) override;

 private:
  const HelpFile* file_ = nullptr;
};

class HelpViewer : public QDialog {
 public:
  HelpViewer();
  // The file at path (a program text); shows nothing new when the file is the one shown.
  void SetFile(std::string path, HelpFile file);
  const std::string& path() const { return path_; }
  const HelpFile& file() const { return file_; }
  void ShowTopic(uint32_t context);
  // The context number of the topic shown.
  uint32_t topic() const { return topic_; }
  // Shows the window in front with the keyboard in the text, beside the window that asked for
  // help (owner, may be nullptr) when it is not shown yet or covers that window.
  void Present(QWidget* owner);

 protected:
  void done(int result) override;

 private:
  void Shown(const QUrl& url);

  std::string path_;
  HelpFile file_;
  uint32_t topic_ = 0;
  HelpBrowser* browser_;
  QPushButton* back_;
  QPushButton* forward_;
  QPointer<QWidget> owner_;  // the window that asked for help last
};

// "context:<number>"
QUrl TopicUrl(uint32_t context);

// Where a window of the given frame size goes beside the owner's frame on the screen (its
// available area): to the right when it fits there, else to the left; when it fits on neither
// side, on the roomier one, narrowed to the room there but not below minWidth. Always on the
// screen, as high as the screen at most, its top level with the owner's where it can be.
QRect PlaceBeside(const QRect& owner, QSize size, const QRect& screen, int minWidth);

}  // namespace ui::qt
