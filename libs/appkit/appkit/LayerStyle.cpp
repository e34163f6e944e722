/*
 * Paints a LayerStyle as a rounded fill, then a border stroked inside the bounds, and saves and
 * restores the painter state around it.
 */
#include "appkit/LayerStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace appkit {

bool LayerStyle::isEmpty() const {
    const bool visibleBorder = borderColor && borderWidth > 0;
    return !backgroundColor && !visibleBorder;
}

void LayerStyle::paint(QPainter& painter, const QRectF& bounds) const {
    if (isEmpty() || bounds.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing,
                          cornerRadius > 0 || borderWidth != qRound(borderWidth));
    // The radius is capped at half the shorter side: 100×30 with cornerRadius 50 draws 15.
    const qreal radius = std::min({cornerRadius, bounds.width() / 2, bounds.height() / 2});
    if (backgroundColor) {
        QPainterPath fill;
        fill.addRoundedRect(bounds, radius, radius);
        painter.fillPath(fill, *backgroundColor);
    }
    if (borderColor && borderWidth > 0) {
        // A pen is centred on its path, so insetting by half the width keeps the stroke inside:
        // width 2 strokes from 0 to 2.
        const qreal inset = borderWidth / 2;
        const QRectF line = bounds.adjusted(inset, inset, -inset, -inset);
        const qreal lineRadius = std::max<qreal>(0, radius - inset);
        painter.setPen(QPen(*borderColor, borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(line, lineRadius, lineRadius);
    }
    painter.restore();
}

} // namespace appkit
