#pragma once

#include <QWidget>

namespace appkit {

// Shows where a drag over a table would land: a line in a gap between rows, or a frame around a
// row. It lies over the rows and lets every mouse event through.
class DropIndicator : public QWidget {
public:
    explicit DropIndicator(QWidget* parent);

    void showLine(int y, int width);
    void showFrame(const QRect& rowRect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool frame_ = false;
};

} // namespace appkit
