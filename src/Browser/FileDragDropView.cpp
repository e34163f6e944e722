/*
 * Accepts files dropped on it and only logs them. A drag entering sets isReceivingDrag and
 * repaints, which adds a highlight border over the red fill. Leaving or dropping clears the flag.
 * A drop reads its URLs through Browser::droppedFileUrls and refuses one that has none.
 */
#include "Browser/FileDragDropView.h"

#include "Browser/Browser.h"
#include "Realm/ConsoleLog.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>

FileDragDropView::FileDragDropView(QWidget* parent) : QWidget(parent), label_(new QLabel(this)) {
    setAcceptDrops(true);
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label_->setPalette(palette);
    // The label keeps a 20-pixel inset on each side, with its width clamped at zero: a
    // 30-pixel-wide view gives 0 rather than -10. resizeEvent repeats this on every resize.
    label_->setGeometry(20, 20, qMax(0, width() - 40), 40);
}

void FileDragDropView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    label_->setGeometry(20, 20, qMax(0, width() - 40), 40);
}

void FileDragDropView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::red);
    if (isReceivingDrag) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2.0));
        // Inset by one pixel so the 2-pixel pen is drawn wholly inside the widget.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void FileDragDropView::dragEnterEvent(QDragEnterEvent* event) {
    logLine(QStringLiteral("enter something"));
    isReceivingDrag = true;
    update();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void FileDragDropView::dragMoveEvent(QDragMoveEvent* event) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void FileDragDropView::dragLeaveEvent(QDragLeaveEvent*) {
    logLine(QStringLiteral("done dragging"));
    isReceivingDrag = false;
    update();
}

void FileDragDropView::dropEvent(QDropEvent* event) {
    logLine(QStringLiteral("finished"));
    // Cleared before the URLs are read, so the highlight goes even when the drop is refused below.
    isReceivingDrag = false;
    update();
    const QList<QUrl> urls =
        event->mimeData() ? Browser::droppedFileUrls(*event->mimeData()) : QList<QUrl>();
    if (urls.isEmpty()) {
        event->ignore();
        return;
    }
    for (const QUrl& url : urls)
        logLine(url.toString(QUrl::FullyEncoded));
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
