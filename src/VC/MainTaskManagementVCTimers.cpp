// What keeps the window current without the user: the clock label and the deadline colours of
// the client counters.
#include "Realm/ConsoleLog.h"
#include "Realm/RealmModels.h"
#include "VC/MainTaskManagementVC.h"
#include "Views/ClientCellView.h"
#include "Views/DesktopControls.h"

#include <appkit/DateFormat.h>
#include <appkit/TableView.h>

void MainTaskManagementVC::tick() {
    currentDateAndTimerLabel->setStringValue(appkit::formatMediumDateShortTime(currentDate()));
}

void MainTaskManagementVC::checkDeadline() {
    logLine(QStringLiteral("check deadline now!"));
    if (!clientListTableView)
        return;
    // Only the rows on screen have a cell; the others get their colour when they are built.
    const int rows = clientListTableView->numberOfRows();
    for (int row = 0; row < rows; ++row) {
        auto* cell =
            qobject_cast<ClientCellView*>(clientListTableView->viewAtColumn(0, row, false));
        if (!cell)
            continue;
        if (const std::optional<int> days = daysToNearestDeadline(cell->id))
            cell->setCounterDeadlineColor(*days);
    }
}

void MainTaskManagementVC::didBecomeActive() {
    logLine(QStringLiteral("app is active now!"));
    checkDeadline();
}
