#include "Views/ImageView.h"

#include <QPainter>

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    // Clicks go to whatever holds the image (a button).
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ImageView::setImage(const QIcon& image) {
    image_ = image;
    update();
}

void ImageView::paintEvent(QPaintEvent*) {
    if (image_.isNull() || width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // QIcon::paint keeps the aspect ratio and centres; an SVG icon is drawn at the target size.
    image_.paint(&painter, rect(), Qt::AlignCenter);
}
