#pragma once

class QKeyEvent;

namespace appkit {

class TableView;

// What a TableView tells about the user's work with it. Every call has a default, so a delegate
// overrides only what it cares about.
class TableDelegate {
public:
    virtual ~TableDelegate() = default;

    // Asked before a click or an arrow key selects `row`; false keeps the selection as it is.
    // Selections made in code (TableView::selectRow) are not asked, and clicks on a button of a
    // row select nothing.
    virtual bool tableShouldSelectRow(TableView& table, int row);
    // After every change of the selected row, by the user or in code.
    virtual void tableSelectionDidChange(TableView& table);
    // A key pressed while the table has the focus; true when handled. Unhandled Up and Down move
    // the selection.
    virtual bool tableKeyPressed(TableView& table, QKeyEvent& event);
    // A double click on a row (also on the empty area below the rows, with -1).
    virtual void tableRowDoubleClicked(TableView& table, int row);
};

} // namespace appkit
