#include "Views/TaskTableView.h"

#include "Realm/ConsoleLog.h"

#include <QKeyEvent>

TaskTableView::TaskTableView(QWidget* parent) : appkit::TableView(parent) {}

void TaskTableView::keyPressEvent(QKeyEvent* event) {
    // The key that deletes backwards (Backspace on a PC keyboard) types U+007F; PC keyboards
    // also have a key labelled Delete, which users press to delete the chosen row.
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        logLine(QStringLiteral("delete task item"));
        if (cusdelegate_)
            cusdelegate_->deleteKeyPressed();
    }
    // The main Return key only; the keypad's Enter does nothing.
    if (event->key() == Qt::Key_Return) {
        logLine(QStringLiteral("enter is clicked"));
        if (cusdelegate_)
            cusdelegate_->returnKeyPressed();
    }
    // Every key ends here: the arrow keys do not move the selection either.
    event->accept();
}

void TaskTableView::paintEvent(QPaintEvent* event) {
    appkit::TableView::paintEvent(event);
    logLine(QStringLiteral("task tableview now happen!"));
}
