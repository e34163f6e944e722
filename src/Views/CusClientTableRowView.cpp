/*
 * Turns off the table's own selection highlight, leaving the cells to show the selection.
 */
#include "Views/CusClientTableRowView.h"

#include <appkit/TableView.h>

void CusClientTableRowView::applyTo(appkit::TableView& table) {
    table.setDrawsSelectionHighlight(false);
}
