/*
 * Runs opacity fades and constraint-constant moves as eased QVariantAnimations parented to the
 * view they affect, so finding a running one means scanning that view's direct children for a
 * marker property. Each start first stops and disconnects any running animation for the same
 * target. It then either applies the end value at once (animations off, zero duration, hidden
 * view, or no change) or animates from the current value. The target stored on each animation lets
 * the target functions report where a value is heading while it is still moving.
 */
#include "appkit/ImplicitAnimation.h"

#include "appkit/LayerOpacity.h"
#include "appkit/LayoutConstraint.h"

#include <QEasingCurve>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace appkit {

namespace {

// Process-wide switch that is read only when an animation starts; turning it off leaves running
// animations to finish.
bool enabled = true;

// The running animations are children of the view they draw, told apart by these properties.
const char* const kFadeProperty = "appkit_fade_target";
const char* const kConstantProperty = "appkit_constant_of";
const char* const kConstantTargetProperty = "appkit_constant_target";

// Finds a running direct child animation that carries `property`; an invalid `key` matches any
// value, and a valid one matches only an equal value.
QVariantAnimation* runningAnimation(const QWidget* view, const char* property,
                                    const QVariant& key) {
    for (QVariantAnimation* animation :
         view->findChildren<QVariantAnimation*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (animation->state() == QAbstractAnimation::Running &&
            animation->property(property).isValid() &&
            (!key.isValid() || animation->property(property) == key))
            return animation;
    }
    return nullptr;
}

void replace(QVariantAnimation* running) {
    if (!running)
        return;
    // Disconnecting first keeps the replaced animation's step and end callbacks from running
    // again.
    running->disconnect();
    running->stop(); // deletes it
}

// Runs `step` with each value from `from` to `to` over `durationMs` (the usual ease in and out
// of an animation group), then `done`.
QVariantAnimation* animate(QWidget* owner, qreal from, qreal to, int durationMs,
                           const std::function<void(qreal)>& step,
                           const std::function<void()>& done) {
    auto* animation = new QVariantAnimation(owner);
    animation->setDuration(durationMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(from);
    animation->setEndValue(to);
    QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
                     [step](const QVariant& value) { step(value.toReal()); });
    QObject::connect(animation, &QVariantAnimation::finished, owner, done);
    return animation;
}

} // namespace

void fadeLayerOpacity(QWidget* view, qreal opacity, int durationMs, bool hideWhenDone) {
    // Clamped before comparing, so asking for 1.5 on a fully opaque view counts as no change.
    opacity = std::clamp<qreal>(opacity, 0, 1);
    replace(runningAnimation(view, kFadeProperty, QVariant()));
    const auto finish = [view, opacity, hideWhenDone] {
        setLayerOpacity(view, opacity);
        if (hideWhenDone)
            view->hide();
    };
    // A hidden view shows no fade.
    if (!enabled || durationMs <= 0 || view->isHidden() || layerOpacity(view) == opacity) {
        finish();
        return;
    }
    QVariantAnimation* fade = animate(
        view, layerOpacity(view), opacity, durationMs,
        [view](qreal value) { setLayerOpacity(view, value); }, finish);
    // The target opacity doubles as the marker that runningAnimation looks for.
    fade->setProperty(kFadeProperty, opacity);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Reports the stored target rather than the opacity drawn mid-fade.
qreal targetLayerOpacity(const QWidget* view) {
    if (QVariantAnimation* fade = runningAnimation(view, kFadeProperty, QVariant()))
        return fade->property(kFadeProperty).toReal();
    return layerOpacity(view);
}

void animateConstant(LayoutConstraint* constraint, qreal constant, int durationMs) {
    QWidget* owner = constraint->owner();
    // The constraint's address tells apart several animated constraints of one owner.
    const QVariant key = QVariant::fromValue(reinterpret_cast<quintptr>(constraint));
    if (owner)
        replace(runningAnimation(owner, kConstantProperty, key));
    if (!owner || !enabled || durationMs <= 0 || constraint->constant() == constant) {
        constraint->setConstant(constant);
        return;
    }
    // The constraint lives as long as its owner, which owns the animation.
    QVariantAnimation* move = animate(
        owner, constraint->constant(), constant, durationMs,
        [constraint](qreal value) { constraint->setConstant(value); },
        [constraint, constant] { constraint->setConstant(constant); });
    move->setProperty(kConstantProperty, key);
    move->setProperty(kConstantTargetProperty, constant);
    move->start(QAbstractAnimation::DeleteWhenStopped);
}

// While 0 moves to 40, constant() may read 20, but this returns 40.
qreal targetConstant(const LayoutConstraint* constraint) {
    const QWidget* owner = constraint->owner();
    const QVariant key = QVariant::fromValue(reinterpret_cast<quintptr>(constraint));
    if (QVariantAnimation* move = owner ? runningAnimation(owner, kConstantProperty, key) : nullptr)
        return move->property(kConstantTargetProperty).toReal();
    return constraint->constant();
}

void setAnimationsEnabled(bool on) {
    enabled = on;
}

bool animationsEnabled() {
    return enabled;
}

} // namespace appkit
