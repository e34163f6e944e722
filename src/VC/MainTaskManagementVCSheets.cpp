// Task search across all clients, the copy of a task into a client chosen on a sheet, and the
// blank-file sheet.
#include "Realm/ConsoleLog.h"
#include "Realm/RealmModels.h"
#include "Realm/TaskCopy.h"
#include "VC/AlertSheet.h"
#include "VC/BlankDesignDataSelectionVC.h"
#include "VC/MainTaskManagementVC.h"
#include "VC/ResultRows.h"
#include "VC/SelectDestinationForDuplicationVC.h"
#include "Views/DesktopControls.h"
#include "Views/TaskCellView.h"

#include <appkit/Alert.h>
#include <appkit/ImplicitAnimation.h>
#include <appkit/Localization.h>
#include <appkit/TableView.h>

#include <limits>
#include <utility>

namespace {

constexpr int kSearchPanelFadeMs = 300;

// A new sheet controller of the kind `slot` keeps, shown on `window`; the one it kept before
// goes.
template <class Sheet>
void presentSheet(QPointer<Sheet>& slot, QWidget* window, MainTaskVCDelegate* delegate) {
    if (slot)
        slot->deleteLater();
    auto* sheet = new Sheet(window);
    sheet->delegate = delegate;
    slot = sheet;
    sheet->presentAsSheet();
}

// What a failed copy logs, and the text key of what the user is told: what happened, so they
// know what to do.
struct CopyFailureWords {
    const char* log;
    const char* infoKey;
};

CopyFailureWords copyFailureWords(TaskCopyFailure failure) {
    switch (failure) {
    case TaskCopyFailure::noUser:
        return {"no sync user: nothing copied", "DuplicationFailedInfo"};
    case TaskCopyFailure::noSource:
        return {"the task to copy is gone: nothing copied", "DuplicationSourceGoneInfo"};
    case TaskCopyFailure::noDestination:
        return {"the destination client is gone: nothing copied", "DuplicationDestinationGoneInfo"};
    case TaskCopyFailure::failed:
        return {"failed to write the copy: nothing copied", "DuplicationFailedInfo"};
    }
    return {"nothing copied", "DuplicationFailedInfo"};
}

} // namespace

void MainTaskManagementVC::searchTasks(const QString& keyword) {
    if (keyword.isEmpty()) {
        logLine(QStringLiteral("skip search"));
        return;
    }
    logLine(keyword);
    if (searchResultPanel) {
        searchResultPanel->show();
        searchResultPanel->raise();
    }
    // The viewport owns the cells: a new search lets the old ones go.
    for (const QPointer<TaskCellView>& cell : std::exchange(searchTaskItems, {})) {
        if (cell)
            cell->deleteLater();
    }
    animateSearchPanelShown();

    if (std::optional<store::Realm> realm = openUserRealm()) {
        const store::Results<TaskItem> hits = realm->objects<TaskItem>().filter(
            QStringLiteral("title contains[c] %@ OR memo contains[c] %@"), keyword, keyword);
        // One evaluation of the filter: the range read takes every hit of the query it runs.
        const std::vector<TaskItem> tasks =
            hits.records(0, std::numeric_limits<std::size_t>::max());
        logLine(QStringLiteral("result-title: %1").arg(tasks.size()));
        searchTaskItems.reserve(tasks.size());
        for (const TaskItem& task : tasks) {
            // As a task-list cell, but without the deadline colour; its title is not renamed.
            std::unique_ptr<TaskCellView> cell = makeTaskCell(task);
            cell->setTitleEditable(false);
            addSearchTaskItem(std::move(cell));
        }
    }
    // Also without a user: the table must not keep rows of the cells just let go.
    if (taskSearchResultTableView)
        taskSearchResultTableView->reloadData();
}

void MainTaskManagementVC::animateSearchPanelShown() {
    // Replaces a fade-out still running, which would hide the panel at its end.
    if (searchResultPanel)
        appkit::fadeLayerOpacity(searchResultPanel, 1.0, kSearchPanelFadeMs);
}

void MainTaskManagementVC::animateSearchPanelHidden() {
    if (searchResultPanel)
        appkit::fadeLayerOpacity(searchResultPanel, 0, kSearchPanelFadeMs, true);
}

void MainTaskManagementVC::duplicateTaskClicked(int row) {
    logLine(QStringLiteral("duplicate task clicked"));
    logLine(QStringLiteral("current task index is %1").arg(row));
    if (!holdsRow(realmTasks, row)) {
        logLine(QStringLiteral("no task at row %1 to duplicate").arg(row));
        return;
    }
    tmpSelectedTaskRow = row;
    tmpSelectedTaskId = realmTasks->at(static_cast<std::size_t>(row)).id;
    presentSheet(selectDestinationVC, window(), this);
}

void MainTaskManagementVC::duplicationDestinationSelected(const QString& clientId) {
    logLine(clientId);
    if (!selectedClientItem)
        return;
    std::optional<TaskCopyFailure> failure;
    if (tmpSelectedTaskRow && tmpSelectedTaskId) {
        logLine(QString::number(*tmpSelectedTaskRow));
        // The task that was clicked, wherever it stands now.
        const TaskCopyResult result = duplicateTask(*tmpSelectedTaskId, clientId);
        if (result.copy) {
            logLine(result.copy->title);
            logLine(QStringLiteral("new rm item is created"));
            logLine(QStringLiteral("success to update memo"));
            logLine(QStringLiteral("success to update workspace url"));
            logLine(QStringLiteral("success to append Task to client for duplication"));
        } else {
            failure = result.failure;
            logLine(QString::fromUtf8(copyFailureWords(*failure).log));
        }
    }
    logLine(clientId == selectedClientItem->id ? QStringLiteral("it is same client")
                                               : QStringLiteral("it is not same client"));
    tmpSelectedTaskRow.reset();
    tmpSelectedTaskId.reset();
    if (selectDestinationVC)
        selectDestinationVC->dismissController();
    if (failure) {
        beginSheet(this, makeAlert(appkit::localized("DuplicationFailed"),
                                   appkit::localized(copyFailureWords(*failure).infoKey),
                                   {appkit::localized("Close")}));
    }
}

void MainTaskManagementVC::showBlankSelection() {
    logLine(QStringLiteral("new draft"));
    presentSheet(blankSelectionVC, window(), this);
}

void MainTaskManagementVC::closeBlankSelection() {
    logLine(QStringLiteral("close"));
    if (blankSelectionVC)
        blankSelectionVC->dismissController();
}
