#include "Views/DelegateButton.h"

#include "Views/DesktopControls.h"

#include <QMouseEvent>

namespace {
constexpr qreal pressedOpacity = 0.7;
}

DelegateButton::DelegateButton(QWidget* parent) : TaggedButton(parent) {}

void DelegateButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    willPress();
    setLayerOpacity(this, pressedOpacity);
}

void DelegateButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    willRelease();
    setLayerOpacity(this, 1.0);
    // Reported wherever the pointer is now: the button does not track it.
    if (delegate_)
        delegate_->headerButtonClicked(tag());
}

void DelegateButton::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

void DelegateButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double click is a press like the first.
    mousePressEvent(event);
}

void DelegateButton::keyPressEvent(QKeyEvent* event) {
    // No keyboard activation: the button only reports mouse clicks.
    QWidget::keyPressEvent(event);
}

void DelegateButton::keyReleaseEvent(QKeyEvent* event) {
    QWidget::keyReleaseEvent(event);
}
