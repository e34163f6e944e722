// The window's buttons and the task table's keys, turned into the controller's actions.
#include "Realm/ConsoleLog.h"
#include "VC/MainTaskManagementVC.h"
#include "Views/DesktopControls.h"
#include "Views/TaskTableView.h"

// The id is cast to PanelButtonId, so it must carry one of its values. An id that matches no case
// falls out of the switch with only the log line.
void MainTaskManagementVC::headerButtonClicked(qint64 id) {
    logLine(QStringLiteral("click btn id is %1").arg(id));
    switch (static_cast<PanelButtonId>(id)) {
    case PanelButtonId::addClient:
        addNewClientIsClicked();
        break;
    case PanelButtonId::setDeadline:
        // The same action as the picker panel's own set button: the deadline is written and the
        // panel closes.
        setDeadlineFromPicker();
        break;
    case PanelButtonId::cancelDatePicker:
        cancelDatepickerIsClicked();
        break;
    case PanelButtonId::openClientPanel:
        logLine(QStringLiteral("open client panel"));
        // Without an active account, the new-client panel stays closed and the login dialog shows
        // instead.
        if (isActiveAccount())
            animateNewClientPanel();
        else
            showLoginDialog();
        break;
    case PanelButtonId::showDatePicker:
        calendarIsClicked();
        break;
    case PanelButtonId::toggleDone:
        doneBtnClicked();
        break;
    case PanelButtonId::selectFolder:
        selectFolderClicked();
        break;
    case PanelButtonId::parentFolder:
        moveUpClicked();
        break;
    case PanelButtonId::openInFinder:
        openWithFinderIsClicked();
        break;
    case PanelButtonId::newFolder:
        makeDirectoryClicked();
        break;
    case PanelButtonId::closeSearch:
        logLine(QStringLiteral("close search panel"));
        // The text is cleared before the panel hides, so a reopened search starts empty.
        searchTextField->setStringValue(QString());
        animateSearchPanelHidden();
        break;
    case PanelButtonId::newDraft:
        showBlankSelection();
        break;
    case PanelButtonId::closeBlankSelection:
        closeBlankSelection();
        break;
    case PanelButtonId::refreshLists:
        logLine(QStringLiteral("refresh now"));
        refreshAllPanels();
        break;
    case PanelButtonId::importFiles:
        logLine(QStringLiteral("import file"));
        selectFilesForImporting();
        break;
    }
}

void MainTaskManagementVC::deleteKeyPressed() {
    logLine(QStringLiteral("delete key is tapped for task"));
    // With no task table, -1 is passed as the row; confirmDeleteTask decides what a row of -1
    // means.
    confirmDeleteTask(taskListTableView ? taskListTableView->selectedRow() : -1);
}

void MainTaskManagementVC::returnKeyPressed() {
    logLine(QStringLiteral("enter key is tapped for task"));
    // Like deleteKeyPressed, the row is the table's current selection, or -1 with no table.
    beginEditingTask(taskListTableView ? taskListTableView->selectedRow() : -1);
}
