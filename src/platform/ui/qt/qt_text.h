// Text between the model and the widgets. The model holds single-byte Windows-1252 text with
// CR LF line ends; Qt holds UTF-16 with plain line breaks.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace ui::qt {

QString FromAnsi(std::string_view ansi);
std::string ToAnsi(const QString& text);

// A piece of an edit box's text as the widget shows it: each CR LF becomes a line break, and a
// lone CR or LF, which breaks no line in the program's edit box, is left out. A CR at the end of
// the piece may pair with an LF at the start of the next one: *heldCr carries it over.
QString ToWidgetLines(std::string_view ansi, bool* heldCr);

// The widget's text back in the model's form: each line break (LF or paragraph separator) becomes
// CR LF.
std::string FromWidgetLines(const QString& text);

// A caption without its mnemonic markers: "&&" stays as one "&", any other "&" goes.
QString StripMnemonics(const QString& text);

// The letter that "&" marks in a text (lower case), or a null character.
QChar MnemonicLetter(const QString& text);

}  // namespace ui::qt
