/*
 * Makes a round delegate button with a centred icon. setIcon replaces the icon view whole, and the
 * corner radius follows the button's current width.
 */
#include "Views/CusRoundButton.h"

#include "Views/ImageView.h"
#include "Views/LayoutHelpers.h"

#include <appkit/Images.h>

CusRoundButton::CusRoundButton(QWidget* parent)
    : DelegateButton(parent), iconView_(new ImageView(this)) {
    iconView_->hide();
}

void CusRoundButton::setIcon(const QString& imageName, qreal size) {
    // The old icon view is deleted before a fresh one is made, so a repeat call leaves one icon
    // view, not two.
    delete iconView_;
    iconView_ = new ImageView(this);
    iconView_->setImage(appkit::image(imageName));
    sizeConstraints(iconView_, ViewKind::plainView, size, size);
    addEdgeConstraint(iconView_, this, this, LayoutAttribute::centerX, LayoutAttribute::centerX, 0);
    addEdgeConstraint(iconView_, this, this, LayoutAttribute::centerY, LayoutAttribute::centerY, 0);
    iconView_->show();
}

LayerStyle CusRoundButton::layerStyle() const {
    LayerStyle style = DelegateButton::layerStyle();
    // A circle for a square button; a wider button gets half its width all the same.
    style.cornerRadius = width() / 2.0;
    return style;
}
