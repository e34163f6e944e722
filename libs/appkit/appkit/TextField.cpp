/*
 * A text widget that paints its own value, or a placeholder when the value is empty, over an
 * optional rounded background, a layer style and a plain border, and edits by placing a
 * FieldEditor child on top. Editing starts from a click, a double click, Tab focus or a typed
 * character, depending on editable_ and editTrigger_. While the editor lives, its textChanged
 * keeps value_ current and emits textDidChange, and paintEvent draws only the chrome. endEditing
 * takes the final text, detaches and later deletes the editor, hands focus up the parent chain and
 * tells the delegate. Whether the drawn text is cut decides the tooltip.
 */
#include "appkit/TextField.h"

#include "appkit/FieldEditor.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace appkit {

namespace {

// Space between a drawn border and the text.
constexpr int borderTextInset = 4;
const QColor borderLineColor = QColor::fromRgbF(0.7f, 0.7f, 0.7f);

} // namespace

// textColor_ is read from the palette once here; later palette changes do not alter it.
TextField::TextField(QWidget* parent)
    : QWidget(parent), textColor_(palette().color(QPalette::Text)) {
    updateFocusPolicy();
}

TextField::~TextField() {
    // Lets an endEditing reached during teardown return at once, without touching the editor or
    // the delegate.
    destroying_ = true;
}

QString TextField::stringValue() const {
    return value_;
}

void TextField::setStringValue(const QString& value) {
    const bool changed = value_ != value;
    // Set first, so that the editor's echo of the new text is not taken for typing.
    value_ = value;
    // Skipped when the editor already shows the value, so its cursor and selection stay as they
    // are.
    if (editor_ && editor_->toPlainText() != value)
        editor_->setPlainText(value);
    if (changed) {
        updateElision();
        update();
    }
}

void TextField::setTextColor(const QColor& color) {
    if (textColor_ == color)
        return;
    textColor_ = color;
    if (editor_)
        editor_->fitToField();
    update();
}

void TextField::setBackgroundColor(const std::optional<QColor>& color) {
    if (backgroundColor_ == color)
        return;
    backgroundColor_ = color;
    update();
}

void TextField::setDrawsBackground(bool draws) {
    if (drawsBackground_ == draws)
        return;
    drawsBackground_ = draws;
    update();
}

void TextField::setLayerStyle(const LayerStyle& style) {
    if (layer_ == style)
        return;
    layer_ = style;
    if (editor_)
        editor_->fitToField();
    updateElision();
    update();
}

void TextField::setBordered(bool bordered) {
    if (bordered_ == bordered)
        return;
    bordered_ = bordered;
    updateElision();
    update();
}

void TextField::setEditable(bool editable) {
    editable_ = editable;
    if (!editable && editor_)
        endEditing();
    updateFocusPolicy();
}

void TextField::setEditTrigger(EditTrigger trigger) {
    editTrigger_ = trigger;
    updateFocusPolicy();
}

void TextField::updateFocusPolicy() {
    // A row's label leaves the keyboard to its table; an input field takes clicks and Tab.
    setFocusPolicy(editable_ && editTrigger_ == EditTrigger::click ? Qt::StrongFocus : Qt::NoFocus);
}

void TextField::setAlignment(Qt::Alignment alignment) {
    // Only the horizontal bits are kept; paintEvent sets the vertical placement from wraps(), top
    // for wrapping text and centred for a single line.
    alignment_ = alignment & Qt::AlignHorizontal_Mask;
    update();
}

void TextField::setUsesSingleLineMode(bool singleLine) {
    singleLine_ = singleLine;
    updateElision();
    update();
}

void TextField::setWrapsByWord(bool wraps) {
    wrapsByWord_ = wraps;
    updateElision();
    update();
}

void TextField::setPlaceholderString(const QString& placeholder) {
    if (placeholder_ == placeholder)
        return;
    placeholder_ = placeholder;
    update();
}

void TextField::setPlaceholderAttributes(const std::optional<QColor>& color,
                                         const std::optional<QFont>& font) {
    if (placeholderColor_ == color && placeholderFont_ == font)
        return;
    placeholderColor_ = color;
    placeholderFont_ = font;
    update();
}

QColor TextField::placeholderTextColor() const {
    return placeholderColor_ ? *placeholderColor_ : palette().color(QPalette::PlaceholderText);
}

QFont TextField::placeholderTextFont() const {
    return placeholderFont_ ? *placeholderFont_ : font();
}

// The desktop shows a cut label's whole text when the pointer rests on it; a text that fits
// needs no tooltip.
void TextField::updateElision() {
    const int room = textRect().width();
    const bool elided = !wraps() && !value_.isEmpty() &&
                        fontMetrics().elidedText(value_, Qt::ElideRight, room) != value_;
    // A tooltip is cleared only when it was set here for elision, so one set elsewhere stays on a
    // field whose text fits. Wrapping text never counts as cut.
    if (elided)
        setToolTip(value_);
    else if (elided_)
        setToolTip(QString());
    elided_ = elided;
}

QRect TextField::textRect() const {
    // A field is framed when bordered_ is set or the layer has a border colour with positive
    // width; a framed 100-pixel field gets a text rect from x 4 to 96, 92 wide.
    const bool framed = bordered_ || (layer_.borderColor && layer_.borderWidth > 0);
    const int inset = framed ? borderTextInset : 0;
    return rect().adjusted(inset, 0, -inset, 0);
}

QSize TextField::sizeHint() const {
    const QFontMetrics metrics(font());
    // Recovers the inset from the current geometry: 4 when framed, else 0. A framed field thus
    // hints its text width plus 12, and the 8-average-character minimum keeps an empty field from
    // collapsing.
    const int inset = (width() - textRect().width()) / 2;
    const QString& sample = value_.isEmpty() ? placeholder_ : value_;
    const int textWidth =
        std::max(metrics.horizontalAdvance(sample), 8 * metrics.averageCharWidth());
    return QSize(textWidth + 2 * inset + 4, metrics.height() + 6);
}

void TextField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bounds(rect());
    // Both the flag and a colour are needed for a background; the layer paints over it, and the
    // border goes on top, pulled in by one pixel so its right and bottom lines stay inside the
    // widget.
    if (drawsBackground_ && backgroundColor_) {
        QPainterPath path;
        path.addRoundedRect(bounds, layer_.cornerRadius, layer_.cornerRadius);
        painter.fillPath(path, *backgroundColor_);
    }
    layer_.paint(painter, bounds);
    if (bordered_) {
        painter.setPen(borderLineColor);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    // While editing, the editor shows the text; the field paints only its background and frame.
    if (editor_)
        return;

    const bool showPlaceholder = value_.isEmpty() && !placeholder_.isEmpty();
    if (value_.isEmpty() && !showPlaceholder)
        return;
    const int flags =
        static_cast<int>(alignment_) | (wraps() ? int(Qt::AlignTop | Qt::TextWordWrap)
                                                : int(Qt::AlignVCenter | Qt::TextSingleLine));
    // Clipping keeps wrapped or long text out of the border inset.
    painter.setClipRect(textRect());
    // Elides with the font that will draw the text, since the placeholder font may differ from the
    // field's.
    const auto shown = [this](const QString& text, const QFont& font) {
        return wraps() ? text
                       : QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect().width());
    };
    if (showPlaceholder) {
        painter.setFont(placeholderTextFont());
        painter.setPen(placeholderTextColor());
        painter.drawText(textRect(), flags, shown(placeholder_, placeholderTextFont()));
    } else {
        painter.setFont(font());
        painter.setPen(textColor_);
        painter.drawText(textRect(), flags, shown(value_, font()));
    }
}

void TextField::mousePressEvent(QMouseEvent* event) {
    if (!editable_ || editTrigger_ != EditTrigger::click) {
        // Let the row or table under a label handle the click.
        event->ignore();
        return;
    }
    // A first click makes the editor without selecting all, then the caret moves to the clicked
    // point, mapped into the editor's viewport.
    if (!editor_)
        startEditor(false);
    if (editor_) {
        const QPoint inEditor = editor_->viewport()->mapFrom(this, event->position().toPoint());
        editor_->setTextCursor(editor_->cursorForPosition(inEditor));
    }
    event->accept();
}

void TextField::mouseDoubleClickEvent(QMouseEvent* event) {
    if (editable_ && editTrigger_ == EditTrigger::doubleClick && !editor_) {
        startEditor(true);
        event->accept();
        return;
    }
    // A double click inside a running edit is kept from reaching the row below; any other is
    // ignored so a parent gets it.
    if (editor_) {
        event->accept();
        return;
    }
    event->ignore();
}

void TextField::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    const bool byKeyboard =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    // Only Tab or Backtab focus starts an edit here; click focus is handled by mousePressEvent.
    if (byKeyboard && editable_ && !editor_)
        startEditor(true);
}

// A field that kept the focus after its editing ended (Return) takes typing as a new edit, so
// entries can be typed one after another.
void TextField::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    // Ctrl and Alt combinations pass on as shortcuts. Because startEditor(true) selects all, the
    // first typed character replaces the whole old value.
    const bool printable = !text.isEmpty() && text.at(0).isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (!editable_ || !printable) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (!editor_)
        startEditor(true);
    QCoreApplication::sendEvent(editor_, event);
}

void TextField::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (editor_)
        editor_->fitToField();
    updateElision();
}

void TextField::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::FontChange)
        return;
    if (editor_)
        editor_->fitToField();
    updateElision();
}

bool TextField::beginEditing() {
    if (!editable_)
        return false;
    // Returns false only for a field that is not editable; an edit already running just gets all
    // its text selected again.
    if (!editor_)
        startEditor(true);
    else
        editor_->selectAll();
    return true;
}

void TextField::startEditor(bool selectAll) {
    editor_ = new FieldEditor(this);
    editor_->setPlainText(value_);
    editor_->fitToField();
    // Connected after the editor is filled, so loading the current value never reaches
    // editorTextChanged.
    connect(editor_, &QPlainTextEdit::textChanged, this, &TextField::editorTextChanged);
    editor_->show();
    editor_->setFocus(Qt::OtherFocusReason);
    if (selectAll)
        editor_->selectAll();
    else
        editor_->moveCursor(QTextCursor::End);
    update();
}

void TextField::editorTextChanged() {
    if (!editor_)
        return;
    const QString text = editor_->toPlainText();
    // Ignores the editor's echo of text already in value_, such as the one setStringValue causes.
    if (text == value_)
        return;
    value_ = text;
    updateElision();
    emit textDidChange();
}

void TextField::endEditing() {
    if (!editor_ || destroying_)
        return;
    FieldEditor* editor = editor_;
    // Cleared before anything else, so a re-entrant endEditing returns at the guard and paintEvent
    // draws the value again.
    editor_ = nullptr;
    value_ = editor->toPlainText();
    // Read before hiding, because hiding a focused widget moves the focus away.
    const bool hadFocus = editor->hasFocus();
    // The delegate may drop this field (a table reloading its rows) while the editor is still
    // handling the key that ended the editing, so the editor leaves the field first.
    editor->disconnect(this);
    editor->hide();
    editor->setParent(nullptr);
    editor->deleteLater();
    updateElision();
    if (hadFocus) {
        QWidget* keeper = this;
        // Focus goes to the nearest widget up the chain that takes it: the field itself under the
        // click trigger, otherwise an ancestor such as the table.
        while (keeper && keeper->focusPolicy() == Qt::NoFocus)
            keeper = keeper->parentWidget();
        if (keeper)
            keeper->setFocus(Qt::OtherFocusReason);
    }
    update();
    // The delegate is told last, when value_ and the focus are settled.
    if (delegate_)
        delegate_->controlTextDidEndEditing(this);
}

bool TextField::handleCommand(EditCommand command) {
    // The delegate may destroy the field inside doCommand; self then reads null and true is
    // returned without touching members.
    QPointer<TextField> self(this);
    if (delegate_ && delegate_->doCommand(this, command))
        return true;
    if (!self)
        return true;
    switch (command) {
    case EditCommand::insertNewline:
        endEditing();
        return true;
    case EditCommand::insertTab:
    case EditCommand::insertBacktab: {
        QWidget* next =
            command == EditCommand::insertTab ? nextInFocusChain() : previousInFocusChain();
        endEditing();
        // self is checked again because the delegate's controlTextDidEndEditing may have destroyed
        // the field; the neighbour is taken before the editor is removed.
        if (self && next && next != this)
            next->setFocus(command == EditCommand::insertTab ? Qt::TabFocusReason
                                                             : Qt::BacktabFocusReason);
        return true;
    }
    case EditCommand::cancelOperation:
        // Cancel is swallowed: the edit stays open and its text is kept.
        return true;
    case EditCommand::deleteForward:
        // Delete-forward is reported as not handled.
        return false;
    }
    return false;
}

} // namespace appkit
