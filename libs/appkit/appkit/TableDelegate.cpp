/*
 * The default delegate answers: every selection is allowed, no key is handled, and notifications
 * do nothing.
 */
#include "appkit/TableDelegate.h"

namespace appkit {

bool TableDelegate::tableShouldSelectRow(TableView&, int) {
    return true;
}

void TableDelegate::tableSelectionDidChange(TableView&) {}

bool TableDelegate::tableKeyPressed(TableView&, QKeyEvent&) {
    return false;
}

void TableDelegate::tableRowDoubleClicked(TableView&, int) {}

} // namespace appkit
