#include "appkit/TableDataSource.h"

#include <QWidget>

namespace appkit {

void TableDataSource::tableDidReleaseRowView(TableView&, QWidget* view) {
    // Later, since the release may come from an event of the view itself.
    view->deleteLater();
}

bool TableDataSource::writeRows(TableView&, const QList<int>&, QMimeData&) {
    return false;
}

void TableDataSource::draggingSessionWillBegin(TableView&, const QList<int>&) {}

void TableDataSource::draggingSessionEnded(TableView&, Qt::DropAction) {}

Qt::DropAction TableDataSource::validateDrop(TableView&, const QMimeData&, int, DropPosition) {
    return Qt::IgnoreAction;
}

bool TableDataSource::acceptDrop(TableView&, const QMimeData&, int, DropPosition) {
    return false;
}

} // namespace appkit
