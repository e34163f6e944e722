#pragma once

#include "Views/MainTaskVCDelegate.h"

#include <QFrame>

// The frame around the working folder's file list: files dropped on the list land here.
class WorkSpaceScrollView : public QFrame {
    Q_OBJECT
public:
    explicit WorkSpaceScrollView(QWidget* parent = nullptr);

    // Follows the drags over `list` (the file table's viewport, whose table takes the drops):
    // a drag coming onto the list and leaving it is logged and kept in isReceivingDrag.
    void watchDrags(QWidget* list);

    // Not owned; the controller outlives its window.
    MainTaskVCDelegate* delegate = nullptr;
    bool isReceivingDrag = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
