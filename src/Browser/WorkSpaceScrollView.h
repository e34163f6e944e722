#pragma once

#include "Views/MainTaskVCDelegate.h"

#include <QFrame>

// The frame around the working folder's file list: files dropped on the list land here.
class WorkSpaceScrollView : public QFrame {
    Q_OBJECT
public:
    explicit WorkSpaceScrollView(QWidget* parent = nullptr);

    // Not owned; the controller outlives its window.
    MainTaskVCDelegate* delegate = nullptr;
    bool isReceivingDrag = false;
};
