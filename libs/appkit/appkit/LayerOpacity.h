#pragma once

#include <QtGlobal>

class QWidget;

namespace appkit {

// A layer's opacity for a whole view and its subviews. 1 leaves the view as it is drawn;
// anything less composes it through an opacity effect, which takes the view's one graphics
// effect slot.
void setLayerOpacity(QWidget* view, qreal opacity);
qreal layerOpacity(const QWidget* view);

} // namespace appkit
