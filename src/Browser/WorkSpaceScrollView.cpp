/*
 * Tracks drags over the watched list through an event filter, logging when a drag comes in and
 * leaves and keeping isReceivingDrag in step.
 */
#include "Browser/WorkSpaceScrollView.h"

#include "Realm/ConsoleLog.h"

#include <QEvent>

WorkSpaceScrollView::WorkSpaceScrollView(QWidget* parent) : QFrame(parent) {}

void WorkSpaceScrollView::watchDrags(QWidget* list) {
    if (list)
        list->installEventFilter(this);
}

bool WorkSpaceScrollView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
        logLine(QStringLiteral("enter something!!"));
        isReceivingDrag = true;
        break;
    case QEvent::DragLeave:
        logLine(QStringLiteral("done dragging!!"));
        isReceivingDrag = false;
        break;
    case QEvent::Drop:
        isReceivingDrag = false; // the table logs and takes the drop
        break;
    default:
        break;
    }
    // The event is passed on rather than consumed, so the list still receives it and handles the
    // drop itself.
    return QFrame::eventFilter(watched, event);
}
