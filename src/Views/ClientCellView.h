#pragma once

#include "Views/DesktopControls.h"

#include <QString>
#include <QWidget>

// One client row: a status bar at the left edge that marks the selected client, the client's
// name (edited in place) and a rounded counter of the client's open tasks.
class ClientCellView : public QWidget {
    Q_OBJECT
public:
    explicit ClientCellView(QWidget* parent = nullptr);

    // Nominal height; the client table uses its own row height.
    const qreal height = 30;

    TextField* label() const { return label_; }
    TextField* taskCounterLabel() const { return taskCounterLabel_; }
    LayerView* statusBar() const { return statusBar_; }

    // The client shown.
    QString id;
    int remainingTask() const { return remainingTask_; }

    // Building, in this order (the name is placed against the status bar).
    void setupStatusBar();
    void setupClientNameLabel(const QString& name);
    void setupTaskCounterLabel();

    void setRemainingTaskCount(int count);
    // Colours the counter by the days to the client's nearest open deadline.
    void setCounterDeadlineColor(int remainingDays);

    // The status bar's colour for the selected client (clear for the others).
    static QColor selectedStatusColor();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitNameBesideCounter();

    TextField* label_;
    TextField* taskCounterLabel_;
    LayerView* statusBar_;
    int remainingTask_ = 0;
};
