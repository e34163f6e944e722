/*
 * A scrolling list that shows one data-source widget per row and keeps views only for the rows on
 * screen plus a margin. Heights are asked of the data source and held in a RowHeights, which maps
 * scroll offsets to rows. layoutRows releases views that left the kept range and makes or places
 * the others. insertRows and removeRows shift views, flags and selection. Between beginUpdates and
 * endUpdates, scroll range, layout and selection notices wait for finishUpdates, which checks the
 * row count against the data source. An event filter sends mouse and context-menu events of row
 * widgets to the viewport's selection, drag and menu code.
 */
#include "appkit/TableView.h"

#include "appkit/Logging.h"

#include "appkit/DropIndicator.h"
#include "appkit/TableDelegate.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>

#include <algorithm>

namespace appkit {

namespace {

// Rows kept beyond each edge of the screen, so that a small scroll makes no new view.
constexpr int kMarginRows = 2;
// Duration of the opacity animation given to a fading row view when it is first made.
constexpr int kFadeMs = 200;
// Pixels moved per single step of the vertical scroll bar.
constexpr int kScrollStep = 20;

// Returns the rows sorted with duplicates removed, for example {3, 1, 3} gives {1, 3}, or {3, 1}
// when descending. Removal walks them descending so that each removal leaves the rows still to
// come unchanged; insertion walks them ascending.
QList<int> sortedUnique(QList<int> rows, bool descending) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (descending)
        std::reverse(rows.begin(), rows.end());
    return rows;
}

// Moves each row at or past `from` by `delta`; for example {1, 4, 6} shifted from 4 by -1 gives
// {1, 3, 5}.
std::set<int> shifted(const std::set<int>& rows, int from, int delta) {
    std::set<int> result;
    for (int row : rows)
        result.insert(row >= from ? row + delta : row);
    return result;
}

void fadeIn(QWidget* view) {
    if (view->graphicsEffect())
        return; // the view's own effect stays
    auto* effect = new QGraphicsOpacityEffect(view);
    effect->setOpacity(0.0);
    view->setGraphicsEffect(effect);
    auto* animation = new QPropertyAnimation(effect, "opacity", view);
    animation->setDuration(kFadeMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // When the fade ends, the effect is removed, and setGraphicsEffect deletes it, so the view
    // then draws without it. The guard skips this if the effect is gone or was already replaced.
    QObject::connect(animation, &QPropertyAnimation::finished, view,
                     [view, effect = QPointer<QGraphicsEffect>(effect)] {
                         if (effect && view->graphicsEffect() == effect)
                             view->setGraphicsEffect(nullptr);
                     });
    // DeleteWhenStopped frees the animation once it finishes. As a child of the view, it also goes
    // with the view.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool isEditingText(const QWidget* widget) {
    // A focused widget that takes text input, such as a line edit. A press in it arms no row drag,
    // so text can be selected with the mouse.
    return widget->hasFocus() && widget->testAttribute(Qt::WA_InputMethodEnabled);
}

// A click on a button of a row (or on the icon inside it) is the button's, not the row's.
bool isInsideButton(const QWidget* widget, const QWidget* viewport) {
    for (; widget && widget != viewport; widget = widget->parentWidget()) {
        if (qobject_cast<const QAbstractButton*>(widget))
            return true;
    }
    return false;
}

} // namespace

TableView::TableView(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(kScrollStep);
    // The drop indicator lives on the viewport and is positioned in viewport coordinates, the same
    // as rectOfRow.
    dropIndicator_ = new DropIndicator(viewport());
}

// Row views go with the viewport; nothing is called back from here.
TableView::~TableView() = default;

// The old source's views are released after the assignment, so the new data source's
// tableDidReleaseRowView receives them.
void TableView::setDataSource(TableDataSource* dataSource) {
    dataSource_ = dataSource;
    reloadData();
}

void TableView::setDelegate(TableDelegate* delegate) {
    delegate_ = delegate;
}

void TableView::reloadData() {
    // The rows may hold other content now: a row number selected before means nothing in it, and
    // choosing that row again must count as a change.
    reloadDataSelecting(-1);
}

// Rebuilds from scratch: every view is released, pending insertions and fades are dropped, and the
// count and every height are asked anew. Negative answers are clamped to 0.
void TableView::reloadDataSelecting(int selected) {
    releaseAllViews();
    insertedRows_.clear();
    fadingInRows_.clear();
    const int count = dataSource_ ? std::max(0, dataSource_->numberOfRows(*this)) : 0;
    std::vector<int> heights(static_cast<size_t>(count));
    for (int row = 0; row < count; ++row)
        heights[static_cast<size_t>(row)] = std::max(0, dataSource_->heightOfRow(*this, row));
    heights_.reset(std::move(heights));
    // A clicked row beyond the new count is forgotten. The selection is reset through setSelection
    // below, which tells the delegate if it changed.
    if (clickedRow_ >= count)
        clickedRow_ = -1;
    updateScrollRange();
    // The row views are made once control returns to the event loop (or when one is asked for),
    // so reloads in quick succession, as a new list and its first notification give, make them
    // once.
    scheduleLayout();
    // An out-of-range `selected` becomes -1; with 5 rows, selecting 7 leaves nothing selected.
    setSelection(selected >= 0 && selected < count ? selected : -1, true);
}

void TableView::scheduleLayout() {
    // Only the first call before a layout queues one; later calls find the flag already set and
    // return.
    if (std::exchange(layoutPending_, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is checked again because layoutRows may already have run, through
            // viewAtColumn, a scroll or a resize, and cleared it.
            if (layoutPending_)
                layoutRows();
        },
        Qt::QueuedConnection);
}

void TableView::reloadDataForRowIndexes(const QList<int>& rows, const QList<int>& columns) {
    // Only column 0 exists, so a request without it changes nothing.
    if (!dataSource_ || !columns.contains(0))
        return;
    for (int row : sortedUnique(rows, false)) {
        if (row < 0 || row >= numberOfRows())
            continue;
        heights_.setHeight(row, std::max(0, dataSource_->heightOfRow(*this, row)));
        // With its view released, the row is asked for a new one by layoutRows below if it lies
        // within the kept range.
        releaseView(row);
    }
    updateScrollRange();
    layoutRows();
}

void TableView::beginUpdates() {
    // Nesting is counted, and only the outermost endUpdates finishes.
    ++updateDepth_;
}

void TableView::endUpdates() {
    if (updateDepth_ == 0) {
        qCWarning(lcAppkit, "appkit: table %d: endUpdates without beginUpdates", tag_);
        return;
    }
    if (--updateDepth_ == 0)
        finishUpdates();
}

void TableView::removeRows(const QList<int>& rows, RowAnimation) {
    // Removed rows vanish at once: fading them out while the rows below move up would show them
    // through the rows that take their place.
    for (int row : sortedUnique(rows, true)) {
        if (row < 0 || row >= numberOfRows()) {
            qCWarning(lcAppkit, "appkit: table %d: no row %d to remove", tag_, row);
            continue;
        }
        releaseView(row);
        insertedRows_.erase(row);
        fadingInRows_.erase(row);
        heights_.remove(row);
        if (selectedRow_ == row) {
            selectedRow_ = -1;
            selectionChangedInUpdate_ = true;
        }
        if (clickedRow_ == row)
            clickedRow_ = -1;
        // Rows below move up by one. Walking in descending order keeps the rows still to remove,
        // all above this one, at their numbers.
        shiftRows(row + 1, -1);
    }
    if (updateDepth_ == 0)
        finishUpdates();
}

void TableView::insertRows(const QList<int>& rows, RowAnimation animation) {
    // Each index is the new row's position once all insertions are done, walked ascending; {2, 2,
    // 5} inserts at 2 and then at 5.
    for (int row : sortedUnique(rows, false)) {
        if (row < 0 || row > numberOfRows()) {
            qCWarning(lcAppkit, "appkit: table %d: cannot insert row %d", tag_, row);
            continue;
        }
        // Shifting first moves the view, flags, selection and clicked row at `row` and below down
        // by one, which frees the index for the new row.
        shiftRows(row, 1);
        // Placeholder heights are kept until finishUpdates replaces them.
        heights_.insert(row, 0); // asked of the data source when the update ends
        insertedRows_.insert(row);
        if (animation == RowAnimation::Fade)
            fadingInRows_.insert(row);
    }
    if (updateDepth_ == 0)
        finishUpdates();
}

void TableView::shiftRows(int from, int delta) {
    // A fresh map is built because changing keys in place would collide. For example, views at 3
    // and 4 shifted by +1 from 3 become 4 and 5.
    std::map<int, QPointer<QWidget>> moved;
    for (auto& [row, view] : views_)
        moved.emplace(row >= from ? row + delta : row, view);
    views_.swap(moved);
    insertedRows_ = shifted(insertedRows_, from, delta);
    fadingInRows_ = shifted(fadingInRows_, from, delta);
    if (selectedRow_ >= from)
        selectedRow_ += delta;
    if (clickedRow_ >= from)
        clickedRow_ += delta;
}

void TableView::finishUpdates() {
    // The flag is read and cleared at the start, so a later update does not carry it over.
    const bool selectionChanged = std::exchange(selectionChangedInUpdate_, false);
    const int expected = dataSource_ ? std::max(0, dataSource_->numberOfRows(*this)) : 0;
    if (expected != numberOfRows()) {
        // The changes did not add up to the data source's rows: showing what it has is the only
        // sound state left.
        qCWarning(lcAppkit,
                  "appkit: table %d has %d rows after the update, its data source %d; reloading",
                  tag_, numberOfRows(), expected);
        reloadData();
    } else {
        // Inserted rows have held height 0 until now. Their real heights are asked only here, once
        // the count matches the data source.
        for (int row : insertedRows_)
            heights_.setHeight(row, std::max(0, dataSource_->heightOfRow(*this, row)));
        insertedRows_.clear();
        updateScrollRange();
        layoutRows();
        fadingInRows_.clear(); // rows inserted off screen appear without a fade later
    }
    // The delegate hears of a selection change made during the update only after the rows have
    // been laid out.
    if (selectionChanged && delegate_)
        delegate_->tableSelectionDidChange(*this);
}

QWidget* TableView::viewAtColumn(int column, int row, bool makeIfNecessary) {
    if (column != 0 || row < 0 || row >= numberOfRows())
        return nullptr;
    // A pending layout runs first, so views_ matches the current scroll position before it is
    // searched.
    if (layoutPending_)
        layoutRows();
    auto found = views_.find(row);
    // An entry may hold null, either from an empty answer or from a view deleted elsewhere. In
    // both cases the row falls through to being made again if asked.
    if (found != views_.end() && found->second)
        return found->second;
    if (!makeIfNecessary)
        return nullptr;
    QWidget* view = makeView(row);
    if (view)
        placeRow(row, view);
    return view;
}

void TableView::selectRow(int row) {
    // An out-of-range row, such as 10 in a 5-row table, clears the selection instead of being
    // refused.
    if (row < -1 || row >= numberOfRows())
        row = -1;
    setSelection(row, true);
}

void TableView::setSelection(int row, bool notify) {
    // Selecting the current row again does nothing, so the delegate hears only of real changes.
    if (row == selectedRow_)
        return;
    selectedRow_ = row;
    viewport()->update();
    if (!notify)
        return;
    // Inside an update, the notice is deferred to finishUpdates.
    if (updateDepth_ > 0)
        selectionChangedInUpdate_ = true;
    else if (delegate_)
        delegate_->tableSelectionDidChange(*this);
}

void TableView::userSelectsRow(int row) {
    if (row == selectedRow_)
        return;
    // Only selecting a row consults tableShouldSelectRow; clearing the selection (-1) is never
    // refused.
    if (row >= 0 && delegate_ && !delegate_->tableShouldSelectRow(*this, row))
        return;
    setSelection(row, true);
}

void TableView::setDrawsSelectionHighlight(bool draws) {
    drawsSelectionHighlight_ = draws;
    viewport()->update();
}

void TableView::scrollRowToVisible(int row) {
    if (row < 0 || row >= numberOfRows())
        return;
    const qint64 top = heights_.top(row);
    const qint64 bottom = heights_.top(row + 1);
    qint64 offset = scrollOffset();
    // Scrolls the least distance. A row above the view aligns to the top and one below aligns to
    // the bottom. With 20-pixel rows, offset 0 and a 100-pixel viewport, row 6 (top 120, bottom
    // 140) scrolls to offset 40.
    if (top < offset)
        offset = top;
    else if (bottom > offset + viewport()->height())
        offset = bottom - viewport()->height();
    verticalScrollBar()->setValue(static_cast<int>(offset));
}

QRect TableView::rectOfRow(int row) const {
    if (row < 0 || row >= numberOfRows())
        return {};
    // Viewport coordinates: the row's content top minus the scroll offset, as wide as the
    // viewport.
    return QRect(0, static_cast<int>(heights_.top(row) - scrollOffset()), viewport()->width(),
                 heights_.height(row));
}

int TableView::rowAtPoint(const QPoint& viewportPos) const {
    // Converts to content coordinates. Points outside every row give -1.
    return heights_.rowAt(viewportPos.y() + scrollOffset());
}

void TableView::registerForDraggedTypes(const QStringList& mimeTypes) {
    draggedTypes_ = mimeTypes;
    // The viewport accepts drops at all only while some type is registered.
    viewport()->setAcceptDrops(!mimeTypes.isEmpty());
}

bool TableView::dragRows(const QList<int>& rows) {
    // dragging_ blocks a second drag from starting while exec runs its nested loop.
    if (!dataSource_ || dragging_)
        return false;
    QList<int> dragged;
    for (int row : sortedUnique(rows, false)) {
        if (row >= 0 && row < numberOfRows())
            dragged.append(row);
    }
    if (dragged.isEmpty())
        return false;
    auto* data = new QMimeData;
    // A refusal leaves nothing begun. The payload is deleted here because no QDrag has taken it.
    if (!dataSource_->writeRows(*this, dragged, *data)) {
        delete data;
        return false;
    }
    dataSource_->draggingSessionWillBegin(*this, dragged);
    auto* drag = new QDrag(this); // Qt deletes it when the drag is over
    drag->setMimeData(data);
    // The drag image is the current view of the first dragged row, if it has one; no view is made
    // for the image.
    if (QWidget* view = viewAtColumn(0, dragged.first(), false))
        drag->setPixmap(view->grab());
    dragging_ = true;
    // exec runs a nested event loop in which this table may be deleted. The guard notices that
    // case and touches no members after it.
    QPointer<TableView> self(this);
    const Qt::DropAction operation = drag->exec(dragActions_);
    if (!self)
        return true;
    dragging_ = false;
    if (dataSource_)
        dataSource_->draggingSessionEnded(*this, operation);
    return true;
}

int TableView::scrollOffset() const {
    return verticalScrollBar()->value();
}

void TableView::updateScrollRange() {
    // Deferred during updates, while inserted rows still hold placeholder heights.
    if (updateDepth_ > 0)
        return;
    const int pageHeight = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(std::max(1, pageHeight));
    // The range is the content height minus one page, never negative; 500 pixels of rows in a
    // 200-pixel viewport scroll from 0 to 300.
    bar->setRange(0, static_cast<int>(std::max<qint64>(0, heights_.total() - pageHeight)));
}

void TableView::layoutRows() {
    if (updateDepth_ > 0)
        return;
    layoutPending_ = false;
    const int count = numberOfRows();
    const qint64 offset = scrollOffset();
    // Example: with 20-pixel rows, offset 40 and a 60-pixel viewport, the top pixel is in row 2
    // and pixel 99 is in row 4. Views are then kept for rows 0 to 6, the last capped at count - 1.
    int first = heights_.rowAt(offset);
    if (first < 0)
        first = count; // nothing on screen
    int last = heights_.rowAt(offset + std::max(1, viewport()->height()) - 1);
    // When the rows end above the viewport's bottom pixel, the last row is used.
    if (last < 0)
        last = count - 1;
    const int low = std::max(0, first - kMarginRows);
    const int high = std::min(count - 1, last + kMarginRows);

    std::vector<int> leaving;
    // Leaving rows are collected first, because releaseView erases from views_, which is being
    // iterated here.
    for (const auto& entry : views_) {
        if (entry.first < low || entry.first > high)
            leaving.push_back(entry.first);
    }
    for (int row : leaving)
        releaseView(row);
    for (int row = low; row <= high; ++row) {
        auto found = views_.find(row);
        // A row already in views_ is not asked again, even if its entry is null.
        QWidget* view = found != views_.end() ? found->second.data() : makeView(row);
        // Placed on every layout, because scrolling moves each row's rectangle.
        if (view)
            placeRow(row, view);
    }
    viewport()->update();
}

void TableView::placeRow(int row, QWidget* view) {
    view->setGeometry(rectOfRow(row));
    view->show();
}

QWidget* TableView::makeView(int row) {
    QWidget* view = dataSource_ ? dataSource_->viewForRow(*this, row) : nullptr;
    views_[row] = view; // also an empty answer, so the row is not asked again until it leaves
    if (!view)
        return nullptr;
    // A data source may hand back a view that is already on the viewport; only other views are
    // reparented.
    if (view->parentWidget() != viewport())
        view->setParent(viewport());
    watchRowWidget(view);
    // A faded row fades only the first time its view is made. Erasing the flag keeps later makes
    // from fading.
    if (fadingInRows_.erase(row) > 0)
        fadeIn(view);
    return view;
}

void TableView::releaseView(int row) {
    auto found = views_.find(row);
    if (found == views_.end())
        return;
    // Held as QPointer: a view deleted elsewhere leaves a null entry, which is only erased.
    QPointer<QWidget> view = found->second;
    views_.erase(found);
    if (!view)
        return;
    // Hidden before it is handed over, so a view that the data source keeps does not stay visible
    // at its old place.
    view->hide();
    if (dataSource_)
        dataSource_->tableDidReleaseRowView(*this, view);
    else
        view->deleteLater();
}

void TableView::releaseAllViews() {
    // Releasing goes one row at a time through releaseView, so the data source hears of every
    // view.
    while (!views_.empty())
        releaseView(views_.begin()->first);
}

// Clicks anywhere in a row, also on its labels and fields, select the row; so every widget of a
// row view, and every one added to it later, reports its mouse events here first.
void TableView::watchRowWidget(QWidget* widget) {
    widget->installEventFilter(this);
    // Children that exist now are watched here; ones added later are watched through the
    // ChildAdded case of eventFilter.
    for (QWidget* child : widget->findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool TableView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded: {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        // watchRowWidget walks all descendants of the added widget, so a subtree added at once is
        // watched as a whole.
        if (child->isWidgetType())
            watchRowWidget(static_cast<QWidget*>(child));
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        if (watched->isWidgetType())
            return handleRowMouse(static_cast<QWidget*>(watched), event);
        break;
    case QEvent::ContextMenu:
        if (watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            auto* request = static_cast<QContextMenuEvent*>(event);
            // The pointer is mapped from the row widget into viewport coordinates to find the row
            // under it.
            return handleContextMenu(rowAtPoint(widget->mapTo(viewport(), request->pos())),
                                     request->globalPos());
        }
        break;
    default:
        break;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool TableView::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        // Clicks end at the table: rows are chosen here, not by the table's parents.
        handleRowMouse(viewport(), event);
        event->accept();
        return true;
    case QEvent::MouseMove:
        // Only a move that started a drag is consumed here; other moves go on to the base class.
        if (handleRowMouse(viewport(), event))
            return true;
        break;
    case QEvent::ContextMenu: {
        auto* request = static_cast<QContextMenuEvent*>(event);
        if (handleContextMenu(rowAtPoint(request->pos()), request->globalPos()))
            return true;
        break;
    }
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// Shared by the viewport and every watched row widget. It returns true only when a move started a
// drag, which consumes the event.
bool TableView::handleRowMouse(QWidget* target, QEvent* event) {
    if (!viewport()->isAncestorOf(target) && target != viewport())
        return false; // a released view the data source keeps elsewhere
    auto* mouse = static_cast<QMouseEvent*>(event);
    // An event a row widget does not take travels on to its parents, up to the viewport, as a
    // copy: it is the same click, handled once. (Made-up events without a time stamp cannot be
    // told apart; handling one twice asks the delegate twice, nothing worse.)
    const SeenMouseEvent seen{static_cast<int>(event->type()), mouse->timestamp(),
                              mouse->globalPosition().toPoint()};
    if (seen.timestamp != 0 && seen == lastMouseEvent_)
        return false;
    lastMouseEvent_ = seen;
    const QPoint pos = target->mapTo(viewport(), mouse->position().toPoint());
    const int row = rowAtPoint(pos);
    const bool left = mouse->button() == Qt::LeftButton;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Any button sets the clicked row, which a context menu can then read. Only the left
        // button selects and may arm a drag.
        clickedRow_ = row;
        if (!left)
            return false;
        pressPos_ = pos;
        // A press in a text field being edited arms no drag, so selecting text with the mouse does
        // not drag the row.
        pressRow_ = isEditingText(target) ? -1 : row;
        setFocus(Qt::MouseFocusReason); // a field of the row that takes the focus takes it next
        if (!isInsideButton(target, viewport()))
            userSelectsRow(row);
        return false;
    case QEvent::MouseButtonDblClick:
        if (left) {
            clickedRow_ = row;
            if (delegate_)
                delegate_->tableRowDoubleClicked(*this, row);
        }
        return false;
    case QEvent::MouseMove:
        if ((mouse->buttons() & Qt::LeftButton) && pressRow_ >= 0 &&
            (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
            // pressRow_ is cleared first, so later moves of the same press start no second drag.
            const int dragged = std::exchange(pressRow_, -1);
            return dragRows({dragged});
        }
        return false;
    default:
        // A release, or any other event routed here, disarms the drag.
        pressRow_ = -1;
        return false;
    }
}

bool TableView::handleContextMenu(int row, const QPoint& globalPos) {
    // Without a row menu, the event goes on to the base class.
    if (!rowMenu_)
        return false;
    clickedRow_ = row;
    rowMenu_->popup(globalPos);
    return true;
}

void TableView::scrollContentsBy(int, int) {
    // The base class is not called, so the viewport is not scrolled as a whole; layoutRows places
    // every kept view at its new position.
    layoutRows();
}

void TableView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollRange();
    layoutRows();
}

void TableView::paintEvent(QPaintEvent*) {
    if (!drawsSelectionHighlight_ || selectedRow_ < 0)
        return;
    QPainter painter(viewport());
    painter.fillRect(rectOfRow(selectedRow_), palette().brush(QPalette::Highlight));
}

void TableView::keyPressEvent(QKeyEvent* event) {
    if (!hasFocus()) {
        event->ignore(); // a key a field of a row did not want
        return;
    }
    if (delegate_ && delegate_->tableKeyPressed(*this, *event)) {
        event->accept();
        return;
    }
    const bool up = event->key() == Qt::Key_Up;
    if ((up || event->key() == Qt::Key_Down) && numberOfRows() > 0) {
        // With nothing selected, Up picks the last row and Down the first. Otherwise the selection
        // moves one step, clamped so that Up on row 0 stays at 0.
        int row = selectedRow_ < 0 ? (up ? numberOfRows() - 1 : 0) : selectedRow_ + (up ? -1 : 1);
        row = std::clamp(row, 0, numberOfRows() - 1);
        // The delegate may refuse; the scroll then follows the unchanged selection.
        userSelectsRow(row);
        scrollRowToVisible(selectedRow_);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool TableView::acceptsDraggedData(const QMimeData* data) const {
    if (!data || !dataSource_)
        return false;
    // True when the payload carries any of the registered types.
    return std::any_of(draggedTypes_.begin(), draggedTypes_.end(),
                       [data](const QString& type) { return data->hasFormat(type); });
}

TableView::DropProposal TableView::proposeDrop(const QMimeData* data, const QPoint& viewportPos) {
    DropProposal proposal;
    const int row = rowAtPoint(viewportPos);
    const QRect rect = rectOfRow(row);
    // A row's outer quarters target row or row + 1 with the default position, and its middle half
    // targets the row itself with On. For a 40-pixel row at top 0, y < 10 gives the row, y > 29
    // gives row + 1, and 10 to 29 gives On. Below all rows, the target is the row count.
    if (row < 0) {
        proposal.row = numberOfRows();
    } else if (viewportPos.y() < rect.top() + rect.height() / 4) {
        proposal.row = row;
    } else if (viewportPos.y() > rect.bottom() - rect.height() / 4) {
        proposal.row = row + 1;
    } else {
        proposal.row = row;
        proposal.position = DropPosition::On;
    }
    proposal.action = dataSource_->validateDrop(*this, *data, proposal.row, proposal.position);
    if (proposal.action == Qt::IgnoreAction && proposal.position == DropPosition::On &&
        retriesRefusedRowDrops_) {
        // The retry uses the gap on the pointer's side of the row's middle.
        proposal.row = viewportPos.y() < rect.center().y() ? row : row + 1;
        proposal.position = DropPosition::Above;
        proposal.action = dataSource_->validateDrop(*this, *data, proposal.row, proposal.position);
    }
    return proposal;
}

void TableView::showDropIndicator(const DropProposal& proposal) {
    if (proposal.position == DropPosition::On) {
        dropIndicator_->showFrame(rectOfRow(proposal.row));
        return;
    }
    // A gap is shown as a line at the top of proposal.row; for the gap after the last row, that is
    // top(count), the total height.
    dropIndicator_->showLine(static_cast<int>(heights_.top(proposal.row) - scrollOffset()),
                             viewport()->width());
}

void TableView::dragEnterEvent(QDragEnterEvent* event) {
    if (!acceptsDraggedData(event->mimeData())) {
        event->ignore();
        return;
    }
    // The enter event is handled as a move, so the indicator shows at once.
    dragMoveEvent(event);
    event->accept(); // keep hearing of the drag where it goes next, even if refused here
}

void TableView::dragMoveEvent(QDragMoveEvent* event) {
    if (!acceptsDraggedData(event->mimeData())) {
        event->ignore();
        return;
    }
    const DropProposal proposal = proposeDrop(event->mimeData(), event->position().toPoint());
    // The proposal must also be one of the actions that the drag source allows.
    if (proposal.action == Qt::IgnoreAction || !(event->possibleActions() & proposal.action)) {
        dropIndicator_->hide();
        event->ignore();
        return;
    }
    showDropIndicator(proposal);
    event->setDropAction(proposal.action);
    event->accept();
}

void TableView::dragLeaveEvent(QDragLeaveEvent*) {
    dropIndicator_->hide();
}

void TableView::dropEvent(QDropEvent* event) {
    // Hidden first, so no indicator remains however the drop ends.
    dropIndicator_->hide();
    if (!acceptsDraggedData(event->mimeData())) {
        event->ignore();
        return;
    }
    const DropProposal proposal = proposeDrop(event->mimeData(), event->position().toPoint());
    if (proposal.action == Qt::IgnoreAction || !(event->possibleActions() & proposal.action) ||
        !dataSource_->acceptDrop(*this, *event->mimeData(), proposal.row, proposal.position)) {
        event->ignore();
        return;
    }
    event->setDropAction(proposal.action);
    event->accept();
}

} // namespace appkit
