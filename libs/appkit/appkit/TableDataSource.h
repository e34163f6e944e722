#pragma once

#include <QList>
#include <Qt>

class QMimeData;
class QWidget;

namespace appkit {

class TableView;

// Where a drag over a table would land: on a row, or in the gap above it (row == row count for
// the gap below the last row).
enum class DropPosition { On, Above };

// What a TableView asks for its rows. The table asks only for the rows it shows; it never keeps
// a row's view once the row leaves the screen, so a data source builds a fresh view per request
// (or hands out a view it keeps itself, see tableDidReleaseRowView).
class TableDataSource {
public:
    virtual ~TableDataSource() = default;

    virtual int numberOfRows(TableView& table) = 0;
    // Height of one row in pixels; asked once per row at each reload, not per paint.
    virtual int heightOfRow(TableView& table, int row) = 0;
    // A whole widget for the row. The table parents it to its viewport and sizes it to the row.
    // nullptr leaves the row empty.
    virtual QWidget* viewForRow(TableView& table, int row) = 0;

    // The table no longer shows `view` (its row was scrolled away, reloaded or removed); it has
    // hidden it. The default deletes it later. A data source that hands the same view out again
    // overrides this and keeps it; a kept view still parented to the table dies with the table.
    virtual void tableDidReleaseRowView(TableView& table, QWidget* view);

    // Dragging rows out of the table: write the payload for `rows` (ascending) into `data`.
    // false means the rows cannot be dragged.
    virtual bool writeRows(TableView& table, const QList<int>& rows, QMimeData& data);
    virtual void draggingSessionWillBegin(TableView& table, const QList<int>& rows);
    virtual void draggingSessionEnded(TableView& table, Qt::DropAction operation);

    // Dropping onto the table (only payloads of a type registered with
    // TableView::registerForDraggedTypes get here). validateDrop answers the operation the drop
    // would do there, Qt::IgnoreAction to refuse it; a refused drop on a row is proposed again
    // in the gap nearest to the pointer, unless the table is told not to.
    virtual Qt::DropAction validateDrop(TableView& table, const QMimeData& data, int row,
                                        DropPosition position);
    virtual bool acceptDrop(TableView& table, const QMimeData& data, int row,
                            DropPosition position);
};

} // namespace appkit
