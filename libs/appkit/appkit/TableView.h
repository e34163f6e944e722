#pragma once

#include "appkit/RowHeights.h"
#include "appkit/TableDataSource.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QStringList>

#include <map>
#include <set>

namespace appkit {

class DropIndicator;
class TableDelegate;

// How removed and inserted rows appear.
enum class RowAnimation { None, Fade };

// A one-column table whose rows are whole widgets asked from a data source. Only the rows on
// screen (and a few beyond) have a widget; a row's widget is asked again when the row comes back
// into view, is reloaded or is inserted. Row heights may differ per row; the table keeps their
// running sums, so tens of thousands of rows scroll smoothly.
//
// Row changes follow the platform table's rules: inside beginUpdates()/endUpdates() each
// removeRows() or insertRows() call applies to the rows as the previous call left them, and at
// endUpdates() the row count must equal the data source's (otherwise the table reloads all).
class TableView : public QAbstractScrollArea {
    Q_OBJECT

public:
    explicit TableView(QWidget* parent = nullptr);
    ~TableView() override;

    // Neither is owned; each must outlive the table or be unset first.
    void setDataSource(TableDataSource* dataSource);
    TableDataSource* dataSource() const { return dataSource_; }
    void setDelegate(TableDelegate* delegate);
    TableDelegate* delegate() const { return delegate_; }

    // An integer that tells the tables of one data source apart.
    void setTag(int tag) { tag_ = tag; }
    int tag() const { return tag_; }

    int numberOfRows() const { return heights_.count(); }

    // Asks the data source for the row count and every row height again and rebuilds the rows on
    // screen. The reloaded rows start with no selection (the delegate is told when one is
    // dropped); the updates below keep the selected row with its content.
    void reloadData();
    // The same, for rows that still hold the same records: `row` of the reloaded rows (-1 for
    // none) is the selected one afterwards, and the delegate is told only when that is not the
    // row selected before.
    void reloadDataSelecting(int row);
    // Asks again for the height and the view of the given rows; only column 0 exists.
    void reloadDataForRowIndexes(const QList<int>& rows, const QList<int>& columns = {0});

    void beginUpdates();
    void endUpdates();
    // Rows as they are before this call.
    void removeRows(const QList<int>& rows, RowAnimation animation = RowAnimation::None);
    // Rows as they are after this call.
    void insertRows(const QList<int>& rows, RowAnimation animation = RowAnimation::None);

    // The view shown for `row`; with makeIfNecessary a row without one (off screen) gets one from
    // the data source, kept until the table next lays out its rows. Only column 0 exists.
    QWidget* viewAtColumn(int column, int row, bool makeIfNecessary);

    int selectedRow() const { return selectedRow_; }
    // Selects `row` alone (-1 or out of range: none), without asking the delegate; the delegate
    // is told when the selection changed.
    void selectRow(int row);
    void deselectAll() { selectRow(-1); }
    // The row of the last click or context-menu request; -1 below the rows.
    int clickedRow() const { return clickedRow_; }

    // Whether the selected row gets the palette's highlight behind its view (on by default).
    void setDrawsSelectionHighlight(bool draws);
    // Whether a drop that the data source refuses on a row is proposed again in the gap nearest
    // to the pointer (on by default). Off, the middle of a row belongs to that row alone, and a
    // row that takes nothing refuses the drop.
    void setProposesRefusedRowDropsBetweenRows(bool proposes) {
        retriesRefusedRowDrops_ = proposes;
    }

    // Shown on a right click, with clickedRow() telling the row. Not owned.
    void setRowMenu(QMenu* menu) { rowMenu_ = menu; }

    void scrollRowToVisible(int row);
    // In viewport coordinates.
    QRect rectOfRow(int row) const;
    int rowAtPoint(const QPoint& viewportPos) const;

    // Drops of payloads with one of these MIME types go to the data source's validateDrop and
    // acceptDrop; other drops fall through to the row widgets that accept them.
    void registerForDraggedTypes(const QStringList& mimeTypes);
    QStringList registeredDraggedTypes() const { return draggedTypes_; }
    // The operations a drag of rows out of this table offers.
    void setDraggingSourceOperations(Qt::DropActions actions) { dragActions_ = actions; }
    // Starts dragging `rows` with the payload the data source writes and returns when the drag
    // has ended; false when the data source wrote none. Also what a mouse drag on a row does.
    bool dragRows(const QList<int>& rows);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct SeenMouseEvent {
        int type = 0;
        quint64 timestamp = 0;
        QPoint globalPos;
        bool operator==(const SeenMouseEvent&) const = default;
    };
    struct DropProposal {
        int row = -1;
        DropPosition position = DropPosition::Above;
        Qt::DropAction action = Qt::IgnoreAction;
    };

    int scrollOffset() const;
    void updateScrollRange();
    void layoutRows();
    void scheduleLayout();
    void placeRow(int row, QWidget* view);
    QWidget* makeView(int row);
    void releaseView(int row);
    void releaseAllViews();
    void shiftRows(int from, int delta);
    void watchRowWidget(QWidget* widget);
    void finishUpdates();
    void setSelection(int row, bool notify);
    void userSelectsRow(int row);
    bool handleRowMouse(QWidget* target, QEvent* event);
    bool handleContextMenu(int row, const QPoint& globalPos);
    DropProposal proposeDrop(const QMimeData* data, const QPoint& viewportPos);
    bool acceptsDraggedData(const QMimeData* data) const;
    void showDropIndicator(const DropProposal& proposal);

    TableDataSource* dataSource_ = nullptr;
    TableDelegate* delegate_ = nullptr;
    int tag_ = 0;

    RowHeights heights_;
    std::map<int, QPointer<QWidget>> views_; // rows that have a view, by row
    int updateDepth_ = 0;
    bool layoutPending_ = false; // a reload's row views are still to be made
    std::set<int> insertedRows_; // rows inserted since the last finished update
    std::set<int> fadingInRows_; // of those, the ones that fade in
    bool selectionChangedInUpdate_ = false;

    int selectedRow_ = -1;
    int clickedRow_ = -1;
    bool drawsSelectionHighlight_ = true;
    bool retriesRefusedRowDrops_ = true;
    QPointer<QMenu> rowMenu_;

    QStringList draggedTypes_;
    Qt::DropActions dragActions_ = Qt::CopyAction | Qt::MoveAction;
    SeenMouseEvent lastMouseEvent_;
    QPoint pressPos_;
    int pressRow_ = -1;
    bool dragging_ = false;
    DropIndicator* dropIndicator_ = nullptr;
};

} // namespace appkit
