/*
 * Stores one constraint's terms and, when its constant changes, hands it to its owner's
 * ConstraintLayout to apply.
 */
#include "appkit/LayoutConstraint.h"

#include "appkit/ConstraintLayout.h"

namespace appkit {

LayoutConstraint::LayoutConstraint(QWidget* firstItem, LayoutAttribute firstAttribute,
                                   QWidget* secondItem, LayoutAttribute secondAttribute,
                                   qreal constant, QWidget* owner)
    : firstItem_(firstItem), firstAttribute_(firstAttribute), secondItem_(secondItem),
      secondAttribute_(secondAttribute), constant_(constant), owner_(owner) {}

void LayoutConstraint::setConstant(qreal constant) {
    // An unchanged constant returns early, so repeating a value triggers no layout work.
    if (constant_ == constant)
        return;
    constant_ = constant;
    if (owner_)
        ConstraintLayout::of(owner_, true)->constraintChanged(this);
}

bool LayoutConstraint::isFixedSize() const {
    // The second item also reads null once its view is destroyed, since it is held in a QPointer.
    return secondItem_.isNull() && firstItem_ == owner_ &&
           (firstAttribute_ == LayoutAttribute::width ||
            firstAttribute_ == LayoutAttribute::height);
}

} // namespace appkit
