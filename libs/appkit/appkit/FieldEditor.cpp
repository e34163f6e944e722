/*
 * Provides the editor a TextField overlays while editing. fitToField copies the field's geometry,
 * font, colour and wrapping, and pads the viewport to the field's text rect. Return, Enter,
 * Delete, Escape, Tab and Backtab go first to the field's handleCommand, and get normal editing
 * when it declines. Losing focus, except to a window switch, popup or menu bar, ends the field's
 * editing. The built-in caret is zero wide and paintEvent draws a one-pixel caret instead.
 */
#include "appkit/FieldEditor.h"

#include "appkit/TextField.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextCursor>

#include <optional>

namespace appkit {

namespace {

// Stored as a dynamic property on the top-level window, so every editor in that window shares one
// colour.
constexpr const char* insertionPointColorProperty = "corvInsertionPointColor";

std::optional<EditCommand> commandFor(const QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return EditCommand::insertNewline;
    case Qt::Key_Delete:
        return EditCommand::deleteForward;
    case Qt::Key_Escape:
        return EditCommand::cancelOperation;
    case Qt::Key_Tab:
        return EditCommand::insertTab;
    case Qt::Key_Backtab:
        return EditCommand::insertBacktab;
    default:
        return std::nullopt;
    }
}

} // namespace

FieldEditor::FieldEditor(TextField* field) : QPlainTextEdit(field), field_(field) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // The caret is drawn in paintEvent, in the window's insertion-point colour.
    setCursorWidth(0);
}

void FieldEditor::setInsertionPointColor(QWidget* widget, const QColor& color) {
    QWidget* window = widget->window();
    if (window->property(insertionPointColorProperty).value<QColor>() == color)
        return;
    window->setProperty(insertionPointColorProperty, color);
}

QColor FieldEditor::insertionPointColor(const QWidget* widget) {
    return widget->window()->property(insertionPointColorProperty).value<QColor>();
}

void FieldEditor::fitToField() {
    if (!field_)
        return;
    setGeometry(field_->rect());
    setFont(field_->font());
    QPalette colours = palette();
    colours.setColor(QPalette::Text, field_->textColor());
    // Transparent base and window colours let the field's own background show through.
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Window, Qt::transparent);
    setPalette(colours);
    setLineWrapMode(field_->wraps() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    const QRect text = field_->textRect();
    int top = text.top();
    // A single-line field centres its line in the text rect. A rect 22 high with a 16-pixel line
    // adds 3 on top; a taller line adds none.
    if (!field_->wraps()) {
        const int lineHeight = QFontMetrics(field_->font()).height();
        top += std::max(0, (text.height() - lineHeight) / 2);
    }
    // The right margin is width minus text.right() minus 1, as QRect::right() is left + width - 1.
    setViewportMargins(text.left(), top, width() - text.right() - 1, 0);
}

void FieldEditor::keyPressEvent(QKeyEvent* event) {
    const std::optional<EditCommand> command = commandFor(event);
    if (command && field_) {
        // Keys the field declines, and keys with no command, get QPlainTextEdit's own handling.
        if (field_->handleCommand(*command)) {
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void FieldEditor::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    // Switching windows or opening a menu keeps the editing open, as the focus comes back.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
        reason == Qt::MenuBarFocusReason)
        return;
    // Only the editor still installed on the field ends editing, so a replaced editor losing focus
    // leaves the new one alone.
    if (field_ && field_->fieldEditor() == this)
        field_->endEditing();
}

void FieldEditor::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    if (!hasFocus() || !field_)
        return;
    // Without a window colour, the caret takes the field's text colour.
    QColor caret = insertionPointColor(this);
    if (!caret.isValid())
        caret = field_->textColor();
    const QRect at = cursorRect();
    QPainter painter(viewport());
    // A 1-pixel strip at the cursor rect's left edge, painted on the viewport where the text lies.
    painter.fillRect(QRect(at.left(), at.top(), 1, at.height()), caret);
}

void FieldEditor::insertFromMimeData(const QMimeData* source) {
    // In single-line mode, pasted line breaks become spaces. CRLF is replaced first, so it yields
    // one space rather than two.
    if (field_ && field_->usesSingleLineMode() && source->hasText()) {
        QString text = source->text();
        text.replace(QLatin1String("\r\n"), QLatin1String(" "));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        insertPlainText(text);
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}

} // namespace appkit
