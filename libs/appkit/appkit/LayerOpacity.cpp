#include "appkit/LayerOpacity.h"

#include "appkit/LayerView.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

namespace appkit {

void setLayerOpacity(QWidget* view, qreal opacity) {
    opacity = std::clamp<qreal>(opacity, 0, 1);
    const qreal before = layerOpacity(view);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (opacity >= 1) {
        // Drawing through an effect costs an offscreen pass; a fully opaque view needs none.
        if (effect)
            view->setGraphicsEffect(nullptr);
    } else {
        if (!effect) {
            effect = new QGraphicsOpacityEffect(view);
            view->setGraphicsEffect(effect);
        }
        effect->setOpacity(opacity);
    }
    // The effect repaints the view alone; a layer's shadow, painted on the superview at the
    // layer's opacity, must be repainted whole, or the parts a later partial repaint touches
    // take the new strength while the rest keeps the old one.
    if (auto* layer = qobject_cast<LayerView*>(view); layer && layerOpacity(view) != before)
        layer->updateShadowArea();
}

qreal layerOpacity(const QWidget* view) {
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect()))
        return effect->opacity();
    return 1;
}

} // namespace appkit
