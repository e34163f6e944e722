/*
 * Lays a centred, word-wrapped label over a table's viewport and keeps it sized to the viewport
 * through a resize filter. The label is found again by object name, so repeated shows reuse one
 * label per name and hiding keeps it for the next show.
 */
#include "VC/ListNotice.h"

#include <appkit/TableView.h>

#include <QEvent>
#include <QLabel>

namespace {

// The notice covers the list's visible area, also after the window was resized.
class NoticeLabel : public QLabel {
public:
    explicit NoticeLabel(QWidget* viewport) : QLabel(viewport) {
        setAlignment(Qt::AlignCenter);
        setWordWrap(true);
        // Clicks pass through to the rows beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        viewport->installEventFilter(this);
        fit();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize)
            fit();
        return QLabel::eventFilter(watched, event);
    }

private:
    // Keeps a 12-pixel margin on each side: a 400×300 viewport gives a label at x 12 that is 376
    // wide and 300 high.
    void fit() { setGeometry(parentWidget()->rect().adjusted(12, 0, -12, 0)); }
};

QLabel* findNotice(appkit::TableView* table, const char* name) {
    // Only direct children of the viewport are searched, so labels nested in row cells never
    // match.
    return table->viewport()->findChild<QLabel*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

} // namespace

void showListNotice(appkit::TableView* table, const char* name, const QString& text) {
    if (!table)
        return;
    QLabel* notice = findNotice(table, name);
    if (!notice) {
        notice = new NoticeLabel(table->viewport());
        notice->setObjectName(QLatin1String(name));
    }
    notice->setText(text);
    notice->show();
    // Raised so it sits above rows added after it was made.
    notice->raise();
}

void hideListNotice(appkit::TableView* table, const char* name) {
    if (!table)
        return;
    if (QLabel* notice = findNotice(table, name))
        notice->hide();
}
