#pragma once

#include <QScrollArea>

// A scroll view that shows whatever lies behind it: no frame and no background of its own.
class CusScrollView : public QScrollArea {
    Q_OBJECT
public:
    explicit CusScrollView(QWidget* parent = nullptr);

protected:
    void setupViewport(QWidget* viewport) override;
};
