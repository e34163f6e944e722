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
    // Where no window manager places it, a sheet comes up over the middle of its window.
    if (QWidget* window = parentWidget()) {
        move(window->geometry().center() - rect().center());
    }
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
