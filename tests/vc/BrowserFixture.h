#pragma once

#include "../browser/FileTree.h"
#include "TestSupport.h"
#include "VcFixture.h"

#include "Browser/FileCellView.h"
#include "Browser/FileUrls.h"
#include "Views/DesktopControls.h"
#include "Views/TaskTableView.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>

// Dragging a payload over a widget and letting go, as the desktop's drag does: enter, move,
// drop, in that order. Returns whether the drop was taken.
inline bool dropOn(QWidget* target, const QPoint& pos, const QMimeData& data,
                   Qt::DropActions offered = Qt::MoveAction) {
    QDragEnterEvent enter(pos, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(pos, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted()) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(target, &leave);
        return false;
    }
    QDropEvent drop(QPointF(pos), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// The real controller showing a scratch folder in its browser.
class BrowserFixture : public VcFixture {
protected:
    QString root() const { return scratch.path(); }
    QString at(const QString& relative) const { return scratch.file(relative); }

    // Lays out the tree, giving the listed top-level entries the given times (seconds since the
    // epoch), in order.
    void lay(const browsertest::FileTree& tree, const QStringList& newestLast = {}) {
        browsertest::writeTree(root(), tree);
        for (int i = 0; i < newestLast.size(); ++i)
            setTime(at(newestLast[i]), 1'700'000'000 + i * 60);
    }
    static void setTime(const QString& path, qint64 seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }

    void show(const QString& path) {
        vc->setSelectedFolder(QUrl::fromLocalFile(path.endsWith('/') ? path : path + '/'));
    }
    void showRoot() { show(root()); }

    // Names as the rows show them.
    QStringList rowNames() const {
        QStringList names;
        for (int row = 0; row < vc->workspaceTableView->numberOfRows(); ++row) {
            FileCellView* c = cell(row);
            names << (c ? c->textField()->stringValue() : QStringLiteral("<no cell>"));
        }
        return names;
    }
    FileCellView* cell(int row) const {
        return qobject_cast<FileCellView*>(vc->workspaceTableView->viewAtColumn(0, row, true));
    }
    int rowOf(const QString& name) const { return rowNames().indexOf(name); }

    browsertest::FileTree tree() const { return browsertest::readTree(root()); }

    // A client with one task bound to `folder` (a URL string; empty for none), chosen.
    void chooseTask(const QString& folder = QString()) {
        const ClientItem client = addClient(QStringLiteral("Acme"));
        taskId =
            addTask(client.id, QStringLiteral("task"), false, std::nullopt, QString(), folder).id;
        loadClients();
        vc->clientListTableView->selectRow(0);
        vc->taskListTableView->selectRow(0);
    }
    QString storedFolder() const { return fetchTask(taskId).value_or(TaskItem{}).workSpaceUrl; }

    corvtest::ScratchDir scratch;
    QString taskId;
};
