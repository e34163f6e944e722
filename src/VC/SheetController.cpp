#include "VC/SheetController.h"

SheetController::SheetController(QWidget* window) : QWidget(window, Qt::Sheet) {
    setWindowModality(Qt::WindowModal);
}

void SheetController::loadViewIfNeeded() {
    if (std::exchange(viewLoaded_, true))
        return;
    viewDidLoad();
}

void SheetController::presentAsSheet() {
    loadViewIfNeeded();
    show();
    raise();
    activateWindow();
}

void SheetController::dismissController() {
    close();
}

void SheetController::showEvent(QShowEvent* event) {
    loadViewIfNeeded();
    QWidget::showEvent(event);
}
