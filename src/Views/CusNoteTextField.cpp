/*
 * Gives the memo editor its fixed placeholder text, colour and font. The constructor sets these
 * and changes nothing else about the editor.
 */
#include "Views/CusNoteTextField.h"

#include "Views/ViewColors.h"

#include <appkit/Fonts.h>

const QString CusNoteTextField::placeholderText = QStringLiteral("Type something for note...");

CusNoteTextField::CusNoteTextField(QWidget* parent)
    : QTextEdit(parent), placeholderColor(rgb(0.76, 0.77, 0.76)),
      textFont(appkit::font(QStringLiteral("Helvetica"), 14)) {}
