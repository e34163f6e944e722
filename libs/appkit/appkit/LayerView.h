#pragma once

#include "appkit/LayerOpacity.h"
#include "appkit/LayerStyle.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace appkit {

// A layer's soft shadow around a view.
struct LayerShadow {
    QColor color;
    QPointF offset;
    qreal radius = 0;

    friend bool operator==(const LayerShadow&, const LayerShadow&) = default;
};

// A plain view with a layer's look: fill, border, rounded corners and a shadow. The shadow falls
// outside the view's bounds, so it is painted on the superview, under the view.
class LayerView : public QWidget {
    Q_OBJECT
public:
    explicit LayerView(QWidget* parent = nullptr);

    const LayerStyle& layerStyle() const { return style_; }
    void setLayerStyle(const LayerStyle& style);
    void setLayerBackgroundColor(const std::optional<QColor>& color);
    void setLayerBorder(const std::optional<QColor>& color, qreal width);
    void setCornerRadius(qreal radius);

    const std::optional<LayerShadow>& shadow() const { return shadow_; }
    void setShadow(const std::optional<LayerShadow>& shadow);

    // Paints the shadow on the superview; called while the superview is being painted.
    void paintShadow(QPainter& painter) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The shadow's strength follows the view's layer opacity, which repaints only the view.
    friend void setLayerOpacity(QWidget* view, qreal opacity);

    void watchSuperview();
    void updateShadowArea();

    LayerStyle style_;
    std::optional<LayerShadow> shadow_;
    QPointer<QWidget> watchedSuperview_;
};

} // namespace appkit
