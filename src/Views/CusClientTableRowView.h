#pragma once

namespace appkit {
class TableView;
}

// The row look of the client, task and search-result tables: a selected row gets no highlight
// of its own, since the cells show the selection (the client's status bar, the task's border).
class CusClientTableRowView {
public:
    static void applyTo(appkit::TableView& table);
};
