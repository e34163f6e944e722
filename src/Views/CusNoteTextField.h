#pragma once

#include <QColor>
#include <QFont>
#include <QTextEdit>

// The memo editor of the task detail. It draws as an ordinary text view; the window sets its
// font, colour and delegate. The placeholder values are kept for an empty memo but not shown.
class CusNoteTextField : public QTextEdit {
    Q_OBJECT
public:
    explicit CusNoteTextField(QWidget* parent = nullptr);

    const QColor placeholderColor;
    const QFont textFont;
    static const QString placeholderText;
};
