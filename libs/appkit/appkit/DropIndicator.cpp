/*
 * Paints a highlight-coloured bar or frame over its parent's rows. It stays hidden until showLine
 * or showFrame sets frame_, places it and raises it.
 */
#include "appkit/DropIndicator.h"

#include <QPainter>

namespace appkit {

namespace {
constexpr int kLineWidth = 2;
}

DropIndicator::DropIndicator(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

void DropIndicator::showLine(int y, int width) {
    frame_ = false;
    // The 2-pixel line is centred on y: y 40 covers rows 39 and 40.
    setGeometry(0, y - kLineWidth / 2, width, kLineWidth);
    show();
    raise();
    update();
}

void DropIndicator::showFrame(const QRect& rowRect) {
    frame_ = true;
    setGeometry(rowRect);
    show();
    raise();
    update();
}

void DropIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor color = palette().color(QPalette::Highlight);
    if (!frame_) {
        painter.fillRect(rect(), color);
        return;
    }
    painter.setPen(QPen(color, kLineWidth));
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}

} // namespace appkit
