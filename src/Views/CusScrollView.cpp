/*
 * Removes the frame and the background fill from the scroll area and from its viewport.
 */
#include "Views/CusScrollView.h"

CusScrollView::CusScrollView(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    // The viewport was set up while the base constructor ran, when this override was not yet in
    // effect, so it is applied here again.
    setupViewport(viewport());
}

void CusScrollView::setupViewport(QWidget* viewport) {
    QScrollArea::setupViewport(viewport);
    viewport->setAutoFillBackground(false);
}
