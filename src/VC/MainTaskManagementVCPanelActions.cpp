// The actions behind the window's panels: the new-client panel and its Add button, the done
// toggle, the deadline-picker panel and the picker itself, and the actions no control reaches.
#include "Realm/ConsoleLog.h"
#include "Realm/RealmModels.h"
#include "VC/AlertSheet.h"
#include "VC/DatePicker.h"
#include "VC/MainTaskManagementVC.h"
#include "Views/ClientCellView.h"
#include "Views/CusButton.h"
#include "Views/CusRoundButton.h"
#include "Views/CusTextField.h"
#include "Views/DesktopControls.h"
#include "Views/ImageView.h"
#include "Views/TaskCellView.h"
#include "Views/TaskTableView.h"

#include <appkit/Alert.h>
#include <appkit/Images.h>
#include <appkit/ImplicitAnimation.h>
#include <appkit/Localization.h>
#include <appkit/Sounds.h>

#include <QCalendar>

namespace {

// The panels fade in and out; the calendar area and the task panel change height more slowly.
constexpr int kPanelFadeMs = 300;
constexpr int kPanelHeightsMs = 800;

// Ends whatever editing goes on in the window of `view`, as making no view the first responder
// does.
void clearFirstResponder(QWidget* view) {
    if (QWidget* focused = view->window()->focusWidget()) {
        if (auto* field = qobject_cast<TextField*>(focused->parentWidget());
            field && field->isEditing())
            field->endEditing();
        focused->clearFocus();
    }
}

void setIcon(CusRoundButton* button, const char* name) {
    button->iconView()->setImage(appkit::image(QString::fromLatin1(name)));
}

} // namespace

void MainTaskManagementVC::animateNewClientPanel() {
    toggleNewClientPanel();
}

void MainTaskManagementVC::toggleNewClientPanel() {
    const char* icon = nullptr;
    // A panel fading in counts as open, one fading out as closed: a click reverses the fade.
    if (!newClientPanel->isHidden() && appkit::targetLayerOpacity(newClientPanel) == 1.0) {
        // The name field lets go of the keyboard before its panel hides: hiding the focused
        // field would hand the focus on to the next field of the window (the search field),
        // which would start editing.
        if (nameTextField->isEditing())
            nameTextField->endEditing();
        nameTextField->clearFocus();
        appkit::fadeLayerOpacity(newClientPanel, 0, kPanelFadeMs, true);
        icon = "add_user";
    } else {
        newClientPanel->show();
        newClientPanel->raise();
        appkit::fadeLayerOpacity(newClientPanel, 1.0, kPanelFadeMs);
        // The name is typed at once, as into a field that became the first responder.
        nameTextField->beginEditing();
        icon = "close";
    }
    setIcon(addClientBtn, icon);
}

void MainTaskManagementVC::addNewClientIsClicked() {
    logLine(QStringLiteral("add new client"));
    logLine(nameTextField->stringValue());
    const QString name = nameTextField->stringValue();
    if (name.isEmpty())
        return;
    auto cell = std::make_unique<ClientCellView>();
    cell->setupStatusBar();
    cell->setupClientNameLabel(name);
    cell->statusBar()->setLayerBackgroundColor(QColor(Qt::transparent));
    cell->setupTaskCounterLabel();
    cell->setRemainingTaskCount(0);
    ClientCellView* made = cell.get();
    clientItems.push_back(std::move(cell));

    if (const std::optional<ClientItem> client = createClient(name).optional()) {
        logLine(QStringLiteral("new rm item is created"));
        made->id = client->id;
        animateNewClientPanel();
        nameTextField->setStringValue(QString());
        return;
    }
    // Without a sync user nothing was stored: the typed name stays for another try, and the
    // user learns why.
    logLine(QStringLiteral("failed to create rm item"));
    beginSheet(this, makeAlert(appkit::localized("CreateClientFailed"),
                               appkit::localized("CreateClientFailedInfo")));
}

void MainTaskManagementVC::doneBtnClicked() {
    logLine(QStringLiteral("done is clicked"));
    if (!selectedTaskItem) {
        logLine(QStringLiteral("skip it"));
        return;
    }
    const bool done = !selectedTaskItem->isDone;
    if (updateTaskDone(selectedTaskItem->id, done)) {
        logLine(QStringLiteral("success to update done status"));
        selectedTaskItem->setDoneState(done);
        setIcon(doneBtn, done ? "done_active" : "done_inactive");
        appkit::Sounds::shared().play(done ? QStringLiteral("Glass") : QStringLiteral("Pop"));
    }
    // The row itself follows the stored task through the task list's notification.
    if (selectedClientItem)
        refreshClientCounter(selectedClientItem->id);
}

void MainTaskManagementVC::calendarIsClicked() {
    animateDatePickerPanel(false, 1.0);
}

void MainTaskManagementVC::cancelDatepickerIsClicked() {
    animateDatePickerPanel(true, 0);
}

void MainTaskManagementVC::animateDatePickerPanel(bool hidden, double opacity) {
    if (!hidden) {
        datePickerBaseView->show();
        datePickerBaseView->raise();
    }
    appkit::fadeLayerOpacity(datePickerBaseView, opacity, kPanelFadeMs, hidden);
}

void MainTaskManagementVC::dateSelectedForNewTask() {
    const QDateTime picked = datePicker->dateValue();
    logLine(picked.toString(Qt::ISODate));
    clearFirstResponder(taskTextField);
    const QDate day = picked.date();
    const QCalendar gregorian(QCalendar::System::Gregorian);
    addBtnForDate->label()->setStringValue(QStringLiteral("%1/%2/%3")
                                               .arg(day.year(gregorian))
                                               .arg(day.month(gregorian))
                                               .arg(day.day(gregorian)));
}

void MainTaskManagementVC::addNewTaskIsClicked() {
    logLine(QStringLiteral("new task"));
    const QString title = taskTextField->stringValue();
    if (title.isEmpty())
        return;
    taskItems.push_back(TaskRowData{QString(), title, TaskRowData::cellHeightForTitle(title)});
    if (taskListTableView)
        taskListTableView->reloadData();
    taskTextField->setStringValue(QString());
    clearFirstResponder(taskTextField);
    addBtnForDate->label()->setStringValue(QStringLiteral("Set deadline"));
    animateCalendarClosed();
}

void MainTaskManagementVC::animateCalendarClosed() {
    animatePanelHeights(0, 118);
}

void MainTaskManagementVC::calendarSetUpIsClicked() {
    logLine(QStringLiteral("click cal now"));
    double calendarHeight = 0;
    double panelHeight = 118;
    if (calHeightConstraint && appkit::targetConstant(calHeightConstraint) == 0) {
        calendarHeight = 158;
        panelHeight = 278;
    }
    animatePanelHeights(calendarHeight, panelHeight);
    clearFirstResponder(taskTextField);
}

void MainTaskManagementVC::animatePanelHeights(double calendarHeight, double panelHeight) {
    if (calHeightConstraint)
        appkit::animateConstant(calHeightConstraint, calendarHeight, kPanelHeightsMs);
    if (taskPanelHeightConstraint)
        appkit::animateConstant(taskPanelHeightConstraint, panelHeight, kPanelHeightsMs);
}

void MainTaskManagementVC::addClientIsClicked() {
    logLine(QStringLiteral("add client"));
}

void MainTaskManagementVC::dotMenuIsClicked() {
    logLine(QStringLiteral("open menu"));
}

void MainTaskManagementVC::setDatepickerIsClicked() {}

void MainTaskManagementVC::refreshClientCounter(const QString& clientId, bool withCount) {
    // Each is a query over the client's whole list: only what is shown anew is asked.
    const int count = withCount ? countUndoneTasks(clientId) : 0;
    const std::optional<int> days = daysToNearestDeadline(clientId);
    const auto apply = [&](ClientCellView& cell) {
        if (withCount)
            cell.setRemainingTaskCount(count);
        if (days)
            cell.setCounterDeadlineColor(*days);
    };
    if (selectedClientItem && selectedClientItem->id == clientId)
        apply(*selectedClientItem);
    // The kept cell is not the one on screen: the client's row shows the same.
    if (!clientListTableView || !realmClients)
        return;
    for (int row = 0; row < clientListTableView->numberOfRows(); ++row) {
        auto* cell =
            qobject_cast<ClientCellView*>(clientListTableView->viewAtColumn(0, row, false));
        if (cell && cell->id == clientId)
            apply(*cell);
    }
}
