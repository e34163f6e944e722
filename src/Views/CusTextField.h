#pragma once

#include "Views/DesktopControls.h"

// The bordered input field of the window (a new client's name, a new task's title). Its look is
// applied on every draw, so the owner sets the placeholder through setPlaceholder; a font, colour
// or placeholder set on the field directly gives way at the next draw.
class CusTextField : public TextField {
    Q_OBJECT
public:
    explicit CusTextField(QWidget* parent = nullptr);

    QString placeholder() const { return placeholder_; }
    void setPlaceholder(const QString& placeholder);

    const QFont textFont;
    const QColor color;
    const QColor placeholderColor;
    const QColor borderColor;
    const QColor bgColor;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyStyle();

    QString placeholder_;
};
