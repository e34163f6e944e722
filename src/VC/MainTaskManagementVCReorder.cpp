// Reordering the client and task lists by dragging a row between two others: the records move
// by exchanging their order values; the rows follow through the lists' change notifications.
#include "Realm/ConsoleLog.h"
#include "Realm/ListOrder.h"
#include "VC/MainTaskManagementVC.h"
#include "VC/ResultRows.h"
#include "VC/RowDragPayload.h"

#include <appkit/TableView.h>

#include <QMimeData>

namespace {

// Only the client and task tables are reordered by dragging rows; the file table and the search
// results take no part here.
bool isReorderedList(const appkit::TableView& table) {
    const auto tag = static_cast<TableTag>(table.tag());
    return tag == TableTag::clientTable || tag == TableTag::taskTable;
}

// Maps each dragged row to its record's id in the live result. If any row lies outside the result,
// the whole list comes back empty, so writeRows refuses the drag instead of carrying some of the
// records.
template <class Record>
QStringList idsAt(const std::optional<store::Results<Record>>& list, const QList<int>& rows) {
    QStringList ids;
    for (int row : rows) {
        if (!holdsRow(list, row))
            return {};
        ids << list->at(static_cast<std::size_t>(row)).id;
    }
    return ids;
}

QString rowsText(const QList<int>& rows) {
    QStringList parts;
    for (int row : rows)
        parts << QString::number(row);
    return parts.join(QStringLiteral(", "));
}

} // namespace

// The file table's drags go to their own handlers first. For the two lists, the payload holds the
// rows, the table and the record ids, so the drop can find each record even if the list changed
// during the drag.
bool MainTaskManagementVC::writeRows(appkit::TableView& table, const QList<int>& rows,
                                     QMimeData& data) {
    if (static_cast<TableTag>(table.tag()) == TableTag::fileTable)
        return fileTableWriteRows(rows, data);
    logLine(QStringLiteral("move-id: %1").arg(table.tag()));
    if (!isReorderedList(table))
        return false; // the file list has drags of its own; search results are not dragged
    const QStringList ids = static_cast<TableTag>(table.tag()) == TableTag::clientTable
                                ? idsAt(realmClients, rows)
                                : idsAt(realmTasks, rows);
    if (ids.isEmpty())
        return false;
    // The table goes into the payload so validateDrop can reject a drag that began in another
    // table.
    data.setData(kRowDragMimeType, RowDragPayload::from(table, rows, ids).encoded());
    return true;
}

// A move is offered only when the drop lands between two rows of a client or task table and the
// payload started in that same table; anything else is ignored.
Qt::DropAction MainTaskManagementVC::validateDrop(appkit::TableView& table, const QMimeData& data,
                                                  int row, appkit::DropPosition position) {
    if (static_cast<TableTag>(table.tag()) == TableTag::fileTable)
        return fileTableValidateDrop(data, row, position);
    // Only between two rows, and only rows of this very table.
    if (position != appkit::DropPosition::Above || !isReorderedList(table))
        return Qt::IgnoreAction;
    const std::optional<RowDragPayload> payload = RowDragPayload::decode(data);
    if (!payload || !payload->startedIn(table))
        return Qt::IgnoreAction;
    return Qt::MoveAction;
}

bool MainTaskManagementVC::acceptDrop(appkit::TableView& table, const QMimeData& data, int row,
                                      appkit::DropPosition position) {
    if (static_cast<TableTag>(table.tag()) == TableTag::fileTable)
        return fileTableAcceptDrop(data, row, position);
    logLine(QStringLiteral("total-client: %1").arg(clientItems.size()));
    // Running the same check as validateDrop guarantees the payload decoded below is present, so
    // payload-> is safe to use after it.
    if (validateDrop(table, data, row, position) != Qt::MoveAction)
        return false;
    const std::optional<RowDragPayload> payload = RowDragPayload::decode(data);
    const bool clients = static_cast<TableTag>(table.tag()) == TableTag::clientTable;
    const int count = clients ? (realmClients ? static_cast<int>(realmClients->size()) : 0)
                              : (realmTasks ? static_cast<int>(realmTasks->size()) : 0);
    // A row equal to count means a drop below the last row. For example, with 3 clients, row 3
    // moves the dragged records to the end; row 4 is refused.
    if (row < 0 || row > count)
        return false;
    logLine(QStringLiteral("dropped rows %1 above row %2").arg(rowsText(payload->rows)).arg(row));
    // Each record is found by the id it had when the drag began, wherever it stands now.
    const OrderWrite result = clients ? moveRecordsAbove(*realmClients, payload->ids, row)
                                      : moveRecordsAbove(*realmTasks, payload->ids, row);
    // Only notInList refuses the drop. Unchanged, noUser and failed still report it as accepted.
    // The rows are never moved here: they follow the stored order through the list's change
    // notification.
    switch (result) {
    case OrderWrite::written:
        logLine(QStringLiteral("new order is stored"));
        break;
    case OrderWrite::unchanged:
        logLine(QStringLiteral("order unchanged"));
        break;
    case OrderWrite::notInList:
        logLine(QStringLiteral("none of the dragged records is in the list"));
        return false;
    case OrderWrite::noUser:
        logLine(QStringLiteral("no sync user: order unchanged"));
        break;
    case OrderWrite::failed:
        logLine(QStringLiteral("failed to store the new order"));
        break;
    }
    // A diagnostic: logs the task titles as the row data holds them when the drop ends.
    if (!clients) {
        for (const TaskRowData& item : taskItems)
            logLine(item.title);
    }
    return true;
}
