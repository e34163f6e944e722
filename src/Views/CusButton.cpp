#include "Views/CusButton.h"

#include "Views/ConsoleLog.h"
#include "Views/LayoutHelpers.h"
#include "Views/TextField.h"

#include <appkit/Fonts.h>

CusButton::CusButton(QWidget* parent) : DelegateButton(parent), label_(new TextField(this)) {
    label_->hide();
}

void CusButton::setBorderColor(const std::optional<QColor>& color) {
    if (borderColor_ == color)
        return;
    borderColor_ = color;
    update();
}

void CusButton::setupButtonLabel(const QString& title) {
    label_->setFont(appkit::font(QStringLiteral("HiraKakuProN-W3"), 14));
    label_->setTextColor(Qt::white);
    label_->setStringValue(title);
    label_->setEditable(false);
    label_->setAlignment(Qt::AlignHCenter);
    label_->setBordered(false);
    label_->setDrawsBackground(false);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    sizeConstraints(label_, ViewKind::textField, width(), 17);
    addEdgeConstraint(label_, this, this, LayoutAttribute::centerX, LayoutAttribute::centerX, 0);
    addEdgeConstraint(label_, this, this, LayoutAttribute::centerY, LayoutAttribute::centerY, 0);
    label_->show();
}

LayerStyle CusButton::layerStyle() const {
    LayerStyle style = DelegateButton::layerStyle();
    style.cornerRadius = 4;
    style.borderColor = borderColor_;
    style.borderWidth = 1;
    return style;
}

void CusButton::willPress() {
    logLine(QStringLiteral("mouse donw here"));
}

void CusButton::willRelease() {
    logLine(QStringLiteral("mouse up here"));
}
