#include "App/MyWindowController.h"

#include "ui_MyWindowController.h"

#include <QApplication>
#include <QCloseEvent>

MyWindowController::MyWindowController(QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::MyWindowController>()) {
    ui_->setupUi(this);
    connect(ui_->closeWindowMenuItem, &QAction::triggered, this, &QWidget::close);
    connect(ui_->quitMenuItem, &QAction::triggered, qApp, &QApplication::quit);
}

MyWindowController::~MyWindowController() = default;

void MyWindowController::closeEvent(QCloseEvent* event) {
    hideApplication();
    event->ignore();
}

void MyWindowController::hideApplication() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            window->hide();
    }
}

void MyWindowController::showWindow() {
    show();
    raise();
    activateWindow();
}
