/*
 * A tagged button that paints only its optional background through its layer style, and can place
 * a centred, click-through title label inside itself.
 */
#include "Views/TaggedButton.h"

#include "Views/DesktopControls.h"
#include "Views/LayoutHelpers.h"

#include <QPainter>

TaggedButton::TaggedButton(QWidget* parent) : QAbstractButton(parent) {
    // A click leaves the keyboard focus (and any editing) where it is.
    setFocusPolicy(Qt::NoFocus);
}

void TaggedButton::setBgColor(const std::optional<QColor>& color) {
    // Equal colours, including two absent ones, skip the repaint.
    if (bgColor_ == color)
        return;
    bgColor_ = color;
    update();
}

LayerStyle TaggedButton::layerStyle() const {
    LayerStyle style;
    // Only the background is set here; paintEvent calls the virtual layerStyle, so a subclass
    // override that adds a border or corners is what gets drawn.
    style.backgroundColor = bgColor_;
    return style;
}

void TaggedButton::paintEvent(QPaintEvent*) {
    if (!bgColor_)
        return;
    QPainter painter(this);
    layerStyle().paint(painter, QRectF(rect()));
}

void TaggedButton::placeTitleLabel(TextField* label, const QString& title, const QFont& font,
                                   const QColor& color, qreal height) {
    label->setFont(font);
    label->setTextColor(color);
    label->setStringValue(title);
    label->setEditable(false);
    label->setAlignment(Qt::AlignHCenter);
    label->setBordered(false);
    label->setDrawsBackground(false);
    // A click on the title is a click on the button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The width is read now, so a title placed before the button has its final width keeps the
    // earlier width.
    sizeConstraints(label, ViewKind::textField, width(), height);
    addEdgeConstraint(label, this, this, LayoutAttribute::centerX, LayoutAttribute::centerX, 0);
    addEdgeConstraint(label, this, this, LayoutAttribute::centerY, LayoutAttribute::centerY, 0);
    label->show();
}
