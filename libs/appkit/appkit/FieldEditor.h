#pragma once

#include "appkit/TextFieldDelegate.h"

#include <QPlainTextEdit>
#include <QPointer>

namespace appkit {

class TextField;

// The editor a TextField puts over itself while it is being edited. It takes the field's font,
// colour and wrapping, hands command keys to the field, and ends the editing when the focus
// leaves it. Its caret takes the window's insertion-point colour when one is set.
class FieldEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit FieldEditor(TextField* field);

    TextField* field() const { return field_; }

    // The caret colour of every field editor of `widget`'s window.
    static void setInsertionPointColor(QWidget* widget, const QColor& color);
    static QColor insertionPointColor(const QWidget* widget);

    // Lines the text up with where the field paints it.
    void fitToField();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    QPointer<TextField> field_;
};

} // namespace appkit
