/*
 * Sets up the main window from its interface file, translates the menu texts and wires Close and
 * Quit, turning every close request into hiding the application's windows.
 */
#include "App/MyWindowController.h"

#include "ui_MyWindowController.h"

#include <appkit/Localization.h>

#include <QApplication>
#include <QCloseEvent>

MyWindowController::MyWindowController(QWidget* parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::MyWindowController>()) {
    ui_->setupUi(this);
    // The interface file holds the English texts; the menu speaks the user's language.
    ui_->loginMenuItem->setText(appkit::localized("MenuAccount"));
    ui_->closeWindowMenuItem->setText(appkit::localized("MenuCloseWindow"));
    ui_->quitMenuItem->setText(appkit::localized("MenuQuit"));
    connect(ui_->closeWindowMenuItem, &QAction::triggered, this, &QWidget::close);
    connect(ui_->quitMenuItem, &QAction::triggered, qApp, &QApplication::quit);
}

MyWindowController::~MyWindowController() = default;

void MyWindowController::closeEvent(QCloseEvent* event) {
    hideApplication();
    // The ignored close keeps the window and its contents alive; with quitting on the last closed
    // window turned off, only Quit ends the run.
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
    // Raising and activating bring back a hidden or buried window, as a second launch's show
    // request needs.
    raise();
    activateWindow();
}
