#pragma once

#include "Views/MainTaskVCDelegate.h"

#include <appkit/TableView.h>

// The task list's table. Delete and Return reach the main view controller as deleteKeyPressed
// and returnKeyPressed; no other key does anything here, the arrow keys included.
class TaskTableView : public appkit::TableView {
    Q_OBJECT
public:
    explicit TaskTableView(QWidget* parent = nullptr);

    // Not owned; the controller outlives its table.
    MainTaskVCDelegate* cusdelegate() const { return cusdelegate_; }
    void setCusdelegate(MainTaskVCDelegate* delegate) { cusdelegate_ = delegate; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    MainTaskVCDelegate* cusdelegate_ = nullptr;
};
