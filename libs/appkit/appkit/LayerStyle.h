#pragma once

#include <QColor>
#include <QRectF>

#include <optional>

class QPainter;

namespace appkit {

// The look a layer-backed view gives itself: fill, border and rounded corners. The border lies
// inside the bounds, as a layer draws it.
struct LayerStyle {
    std::optional<QColor> backgroundColor;
    std::optional<QColor> borderColor;
    qreal borderWidth = 0;
    qreal cornerRadius = 0;

    bool isEmpty() const;
    void paint(QPainter& painter, const QRectF& bounds) const;

    friend bool operator==(const LayerStyle&, const LayerStyle&) = default;
};

} // namespace appkit
