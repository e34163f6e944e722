#pragma once

#include <QtGlobal>

class QWidget;

namespace appkit {

class LayoutConstraint;

// Implicit animations, as an animation group runs them on a layer: the new value is the view's
// value at once (what the program reads back and decides by), and the view is drawn getting
// there over the duration. A new animation of the same value replaces a running one from where
// that one stands; the replaced one's end step never runs.

// Fades the layer opacity of `view` to `opacity` over `durationMs`. With `hideWhenDone` the view
// is hidden once the fade has ended (at once when it is hidden already).
void fadeLayerOpacity(QWidget* view, qreal opacity, int durationMs, bool hideWhenDone = false);
// The opacity the running fade of `view` goes to; without one, its layer opacity.
qreal targetLayerOpacity(const QWidget* view);

// Moves the constant of `constraint` to `constant` over `durationMs`.
void animateConstant(LayoutConstraint* constraint, qreal constant, int durationMs);
// The constant the running animation of `constraint` goes to; without one, its constant.
qreal targetConstant(const LayoutConstraint* constraint);

// While animations are off, every animation above ends as it starts (tests that look at end
// states turn them off). On by default.
void setAnimationsEnabled(bool enabled);
bool animationsEnabled();

} // namespace appkit
