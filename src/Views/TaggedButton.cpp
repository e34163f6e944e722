#include "Views/TaggedButton.h"

#include <QPainter>

TaggedButton::TaggedButton(QWidget* parent) : QAbstractButton(parent) {}

void TaggedButton::setBgColor(const std::optional<QColor>& color) {
    if (bgColor_ == color)
        return;
    bgColor_ = color;
    update();
}

LayerStyle TaggedButton::layerStyle() const {
    LayerStyle style;
    style.backgroundColor = bgColor_;
    return style;
}

void TaggedButton::paintEvent(QPaintEvent*) {
    if (!bgColor_)
        return;
    QPainter painter(this);
    layerStyle().paint(painter, QRectF(rect()));
}
