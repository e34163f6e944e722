/*
 * Builds fixed-size and edge constraints through a view's constraint layout, and holds the
 * window's shared dark text colour.
 */
#include "Views/LayoutHelpers.h"

#include "Views/DesktopControls.h"

std::pair<LayoutConstraint*, LayoutConstraint*> sizeConstraints(QWidget* view, ViewKind /*kind*/,
                                                                qreal width, qreal height) {
    // Both constraints go to the view's own layout; with no second item, each one fixes the
    // attribute to the constant, so width 200 means exactly 200.
    ConstraintLayout* layout = ConstraintLayout::of(view, true);
    LayoutConstraint* widthConstraint =
        layout->add(view, LayoutAttribute::width, nullptr, LayoutAttribute::width, width);
    LayoutConstraint* heightConstraint =
        layout->add(view, LayoutAttribute::height, nullptr, LayoutAttribute::height, height);
    return {widthConstraint, heightConstraint};
}

LayoutConstraint* addEdgeConstraint(QWidget* item, QWidget* toItem, QWidget* container,
                                    LayoutAttribute attribute, LayoutAttribute toAttribute,
                                    qreal constant) {
    LayoutConstraint* constraint =
        ConstraintLayout::of(container, true)->add(item, attribute, toItem, toAttribute, constant);
    constraint->setIdentifier(QString());
    return constraint;
}

const QColor& darkTextColor() {
    // Built once on the first call and shared, so callers may keep the returned reference.
    static const QColor color = QColor::fromRgbF(0.2f, 0.2f, 0.2f);
    return color;
}
