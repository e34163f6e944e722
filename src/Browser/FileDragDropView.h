#pragma once

#include <QWidget>

class QLabel;

// A stand-alone drop zone: it takes dropped files and only reports them in the log.
class FileDragDropView : public QWidget {
    Q_OBJECT
public:
    explicit FileDragDropView(QWidget* parent = nullptr);

    bool isReceivingDrag = false;
    QLabel* label() const { return label_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QLabel* label_;
};
