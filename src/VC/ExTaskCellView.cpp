/*
 * Builds a cell widget whose height constraint sits on a hidden helper widget, and animates that
 * constraint's constant when its button action is called.
 */
#include "VC/ExTaskCellView.h"

#include "Realm/ConsoleLog.h"
#include "Views/DesktopControls.h"
#include "Views/ImageView.h"
#include "Views/LayoutHelpers.h"

#include <QVariantAnimation>

namespace {

constexpr int kGrowMs = 10'000;

// A view of its own, never shown, that holds the constraint.
LayoutConstraint* detachedConstraint(QWidget* holder) {
    return sizeConstraints(holder, ViewKind::plainView, 0, 0).second;
}

} // namespace

// The constraint's owner goes into constraintHolder_, so the cell deletes it.
ExTaskCellView::ExTaskCellView(QWidget* parent)
    : QWidget(parent), label(std::make_unique<TextField>()), icon(std::make_unique<ImageView>()),
      heightConstraint(detachedConstraint(new QWidget)),
      constraintHolder_(heightConstraint->owner()) {}

ExTaskCellView::~ExTaskCellView() = default;

void ExTaskCellView::btnIsClickedWithSender(QObject*) {
    logLine(QStringLiteral("clicked"));
    // Each call starts another animation from the current constant. The animation is parented to
    // the cell and deletes itself when it stops.
    auto* grow = new QVariantAnimation(this);
    grow->setDuration(kGrowMs);
    grow->setStartValue(heightConstraint->constant());
    grow->setEndValue(200.0);
    connect(grow, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { heightConstraint->setConstant(value.toReal()); });
    grow->start(QAbstractAnimation::DeleteWhenStopped);
}
