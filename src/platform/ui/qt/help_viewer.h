// The help viewer: one window that shows a help file's topics, opened at a context number.
// Links written href="context:<number>" lead to other topics; Back and Forward go through the
// topics seen.
#pragma once

#include <QDialog>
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

 private:
  void Shown(const QUrl& url);

  std::string path_;
  HelpFile file_;
  uint32_t topic_ = 0;
  HelpBrowser* browser_;
  QPushButton* back_;
  QPushButton* forward_;
};

// "context:<number>"
QUrl TopicUrl(uint32_t context);

}  // namespace ui::qt
