/*
 * Styles a delegate button as a rounded rectangle with an optional border and a white title, and
 * logs presses and releases. The border colour feeds layerStyle, so changing it triggers a
 * repaint.
 */
#include "Views/CusButton.h"

#include "Realm/ConsoleLog.h"
#include "Views/DesktopControls.h"

#include <appkit/Fonts.h>

CusButton::CusButton(QWidget* parent) : DelegateButton(parent), label_(new TextField(this)) {
    label_->hide();
}

void CusButton::setBorderColor(const std::optional<QColor>& color) {
    // An unchanged colour skips the repaint.
    if (borderColor_ == color)
        return;
    borderColor_ = color;
    update();
}

void CusButton::setupButtonLabel(const QString& title) {
    placeTitleLabel(label_, title, appkit::font(QStringLiteral("HiraKakuProN-W3"), 14),
                    QColor(Qt::white), 17);
}

LayerStyle CusButton::layerStyle() const {
    LayerStyle style = DelegateButton::layerStyle();
    style.cornerRadius = 4;
    // An empty border colour is passed on as it is, with the 1 px width still set.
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
