#include "Browser/WorkSpaceScrollView.h"

WorkSpaceScrollView::WorkSpaceScrollView(QWidget* parent) : QFrame(parent) {}
