#pragma once

#include "appkit/LayerStyle.h"
#include "appkit/TextFieldDelegate.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace appkit {

class FieldEditor;

// A text field that shows its string and is edited in place: a label until editing begins, then
// a FieldEditor over it until Return, Tab or a focus change ends the editing, which tells the
// delegate. It paints itself, so that many fields (one per table row) stay cheap.
//
// Defaults: editable, not bordered, no background, single line, left-aligned, the widget's font
// and palette text colour. A bordered or layer-bordered field keeps its text off the border.
// A line that does not wrap and is wider than the field ends in "…", and the field's tooltip
// then shows the whole text.
class TextField : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString stringValue READ stringValue WRITE setStringValue)
    Q_PROPERTY(QString identifier READ identifier WRITE setIdentifier)
    Q_PROPERTY(bool editable READ isEditable WRITE setEditable)
    Q_PROPERTY(bool bordered READ isBordered WRITE setBordered)
    Q_PROPERTY(QString placeholderString READ placeholderString WRITE setPlaceholderString)
public:
    // How an editable field starts editing from the mouse: a single click (an input field), or
    // a double click (a label inside a table row, where a single click selects the row).
    enum class EditTrigger { click, doubleClick };

    explicit TextField(QWidget* parent = nullptr);
    ~TextField() override;

    QString stringValue() const;
    void setStringValue(const QString& value);

    QString identifier() const { return identifier_; }
    void setIdentifier(const QString& identifier) { identifier_ = identifier; }

    TextFieldDelegate* delegate() const { return delegate_; }
    void setDelegate(TextFieldDelegate* delegate) { delegate_ = delegate; }

    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);

    // Drawn only while drawsBackground is on.
    std::optional<QColor> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const std::optional<QColor>& color);
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool draws);

    const LayerStyle& layerStyle() const { return layer_; }
    void setLayerStyle(const LayerStyle& style);

    bool isBordered() const { return bordered_; }
    void setBordered(bool bordered);
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool selectable) { selectable_ = selectable; }
    EditTrigger editTrigger() const { return editTrigger_; }
    void setEditTrigger(EditTrigger trigger);

    // Horizontal alignment of the text.
    Qt::Alignment alignment() const { return alignment_; }
    void setAlignment(Qt::Alignment alignment);
    bool usesSingleLineMode() const { return singleLine_; }
    void setUsesSingleLineMode(bool singleLine);
    // Wraps long text by word (when not single-line); otherwise clips it.
    bool wrapsByWord() const { return wrapsByWord_; }
    void setWrapsByWord(bool wraps);
    bool wraps() const { return wrapsByWord_ && !singleLine_; }

    // Shown while the string is empty, in the placeholder colour and font when given.
    QString placeholderString() const { return placeholder_; }
    void setPlaceholderString(const QString& placeholder);
    void setPlaceholderAttributes(const std::optional<QColor>& color,
                                  const std::optional<QFont>& font);
    QColor placeholderTextColor() const;
    QFont placeholderTextFont() const;

    // Starts editing as a table's edit-in-place does, the whole text selected. False when the
    // field is not editable.
    bool beginEditing();
    bool isEditing() const { return editor_ != nullptr; }
    // Ends editing as a focus change would: takes the typed text and tells the delegate.
    void endEditing();
    // The editor while editing, else null.
    FieldEditor* fieldEditor() const { return editor_; }

    // Where the text is drawn inside the field.
    QRect textRect() const;

    // One line of text with room around it, for fields placed by a layout.
    QSize sizeHint() const override;

signals:
    // The string changed while being edited.
    void textDidChange();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class FieldEditor;
    bool handleCommand(EditCommand command);
    void editorTextChanged();
    void startEditor(bool selectAll);
    void updateFocusPolicy();
    void updateElision();

    QString value_;
    QString identifier_;
    TextFieldDelegate* delegate_ = nullptr;
    QColor textColor_;
    std::optional<QColor> backgroundColor_;
    bool drawsBackground_ = false;
    LayerStyle layer_;
    bool bordered_ = false;
    bool editable_ = true;
    bool selectable_ = true;
    EditTrigger editTrigger_ = EditTrigger::click;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    bool singleLine_ = true;
    bool wrapsByWord_ = false;
    QString placeholder_;
    std::optional<QColor> placeholderColor_;
    std::optional<QFont> placeholderFont_;
    FieldEditor* editor_ = nullptr;
    bool destroying_ = false;
    bool elided_ = false;
};

} // namespace appkit
