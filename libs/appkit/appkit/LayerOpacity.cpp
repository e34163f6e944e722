#include "appkit/LayerOpacity.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

namespace appkit {

void setLayerOpacity(QWidget* view, qreal opacity) {
    opacity = std::clamp<qreal>(opacity, 0, 1);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (opacity >= 1) {
        // Drawing through an effect costs an offscreen pass; a fully opaque view needs none.
        if (effect)
            view->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

qreal layerOpacity(const QWidget* view) {
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect()))
        return effect->opacity();
    return 1;
}

} // namespace appkit
