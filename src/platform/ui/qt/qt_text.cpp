/*
 * Converts text between the model's single-byte, CR LF form and the widgets' QString form, going
 * through UTF-8 with the platform's encoding helpers; it also reads the "&" mnemonic markers in
 * captions. ToWidgetLines keeps a CR that ends one piece in *heldCr, so pieces fed one after
 * another pair CR LF across their borders.
 */
#include "platform/ui/qt/qt_text.h"

#include "platform/encoding.h"

namespace ui::qt {

QString FromAnsi(std::string_view ansi) {
  return QString::fromStdString(platform::AnsiToUtf8(ansi));
}

std::string ToAnsi(const QString& text) {
  return platform::Utf8ToAnsi(text.toStdString());
}

QString ToWidgetLines(std::string_view ansi, bool* heldCr) {
  std::string lines;
  lines.reserve(ansi.size() + 1);
  // Trace: "a\r" gives "a" and leaves *heldCr true; the next piece "\nb" then gives "\nb". A CR
  // followed by any other byte is dropped, and that byte is kept.
  bool cr = *heldCr;
  for (char c : ansi) {
    if (cr) {
      cr = false;
      if (c == '\n') {
        lines.push_back('\n');
        continue;
      }
    }
    if (c == '\r') {
      cr = true;
    } else if (c != '\n') {
      lines.push_back(c);
    }
  }
  *heldCr = cr;
  return FromAnsi(lines);
}

std::string FromWidgetLines(const QString& text) {
  QString lines = text;
  // Both separators become LF first, so the replacement below turns every kind of break into CR LF
  // exactly once.
  lines.replace(QChar::ParagraphSeparator, QChar(u'\n'));
  lines.replace(QChar::LineSeparator, QChar(u'\n'));
  lines.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return ToAnsi(lines);
}

QString StripMnemonics(const QString& text) {
  QString plain;
  plain.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    QChar c = text.at(i);
    if (c == QChar(u'&')) {
      // A lone "&" at the very end marks nothing and is dropped.
      if (i + 1 == text.size()) break;
      c = text.at(++i);  // "&&" gives "&", "&x" gives "x"
    }
    plain += c;
  }
  return plain;
}

QChar MnemonicLetter(const QString& text) {
  // Stopping one short of the end means a trailing "&" marks nothing. For "Save && &Quit" the pair
  // is skipped and 'q' is returned.
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text.at(i) != QChar(u'&')) continue;
    if (text.at(i + 1) == QChar(u'&')) {
      ++i;
      continue;
    }
    return text.at(i + 1).toLower();
  }
  return QChar();
}

}  // namespace ui::qt
