// The window's buttons (one table of ids, signed in and signed out), the done toggle and the
// deadline picker, driven through the real controller and store.
#include "VcFixture.h"

#include "StdoutCapture.h"
#include "TestSupport.h"
#include "VC/DatePicker.h"
#include "Views/CusButton.h"
#include "Views/CusRoundButton.h"
#include "Views/CusTextField.h"
#include "Views/DesktopControls.h"
#include "Views/ImageView.h"
#include "Views/LayoutHelpers.h"
#include "Views/TaskTableView.h"
#include "Views/ViewColors.h"

#include <appkit/Images.h>
#include <appkit/ImplicitAnimation.h>
#include <appkit/Localization.h>
#include <client/SyncUser.h>

#include <functional>

namespace {

// Two images with the same cacheKey share their data, so this compares the icon against the named
// image without comparing pixels.
bool shows(const CusRoundButton* button, const char* image) {
    return button->iconView()->image().cacheKey() ==
           appkit::image(QString::fromLatin1(image)).cacheKey();
}

// Builds the usual starting point for the control tests: one client, one open task, both chosen,
// and a way to sign out.
class ControlsFixture : public VcFixture {
protected:
    // A client with one open task, both chosen, as a click on each row leaves them.
    void chooseTask(std::optional<QDateTime> deadLine = std::nullopt) {
        client = addClient(QStringLiteral("Acme"));
        task = addTask(client.id, QStringLiteral("Write the offer"), false, deadLine);
        // Clients are loaded after the task is added, so choosing row 0 of the client list lists
        // the task.
        loadClients();
        vc->clientListTableView->selectRow(0);
        vc->taskListTableView->selectRow(0);
        // An ASSERT inside this helper returns only from the helper; the calling test carries on
        // after it.
        ASSERT_TRUE(vc->selectedTaskItem);
    }

    // Sign-out is waited for until SyncUser::current() is empty, instead of being taken as done
    // when signOut returns.
    void signOut() {
        vc->signOut();
        ASSERT_TRUE(corvtest::waitUntil([] { return !syncclient::SyncUser::current(); }));
        EXPECT_FALSE(vc->isActiveAccount());
    }

public:
    // Public so that the check functions, which get the fixture only as const ControlsFixture&,
    // can read the chosen client and task.
    ClientItem client;
    TaskItem task;
};

// ---- headerButtonClicked ------------------------------------------------------------------

struct DispatchCase {
    const char* name;
    // The id passed to headerButtonClicked; -1 and 15 lie outside the ids 0 to 14 the table
    // covers.
    qint64 id;
    // Chooses between setActiveAccount(true) and a full sign-out before the click.
    bool signedIn;
    // The line after "click btn id is <id>", when the id has one of its own.
    const char* line;
    // Runs after the account state is set and before output capture begins, so its own lines are
    // not checked.
    std::function<void(VcFixture::Controller&)> before;
    std::function<void(VcFixture::Controller&, appkit::testing::RecordingAlertPresenter&,
                       const ControlsFixture&)>
        check;
};

void PrintTo(const DispatchCase& c, std::ostream* out) {
    *out << c.name;
}

// Runs one table row per test, through the real controller and store.
class DispatchTest : public ControlsFixture, public ::testing::WithParamInterface<DispatchCase> {};

// Nothing but the log line: no sheet, no panel, the task as it was stored.
void changesNothing(VcFixture::Controller& vc, appkit::testing::RecordingAlertPresenter& alerts,
                    const ControlsFixture&) {
    // A sheet, the new-client panel or the date picker left open would show that the id ran some
    // action.
    EXPECT_EQ(alerts.openSheets(), 0);
    EXPECT_TRUE(vc.newClientPanel->isHidden());
    EXPECT_TRUE(vc.datePickerBaseView->isHidden());
}

// Ids map to actions: 0 add client, 1 store deadline, 2 cancel picker, 3 toggle client panel, 4
// show picker, 5 done, 6 to 9 folder lines, 10 close search, 11 new draft, 12 close, 13 refresh,
// 14 import.
const DispatchCase kDispatchCases[] = {
    {"below_range", -1, true, nullptr, {}, changesNothing},
    {"above_range", 15, true, nullptr, {}, changesNothing},
    {"above_range_signed_out", 15, false, nullptr, {}, changesNothing},
    {"add_client", 0, true, "add new client",
     [](VcFixture::Controller& vc) {
         // Opens the panel with id 3 and types a name, so the click on id 0 has a name to store.
         vc.headerButtonClicked(3);
         vc.nameTextField->setStringValue(QStringLiteral("Beta"));
     },
     [](VcFixture::Controller& vc, auto& alerts, const ControlsFixture&) {
         // Waits for the second row, because the stored client reaches the table only later.
         ASSERT_TRUE(
             corvtest::waitUntil([&vc] { return vc.clientListTableView->numberOfRows() == 2; }));
         // Index 1 is the new client; index 0 stays "Acme" from chooseTask.
         EXPECT_EQ(vc.realmClients->at(1).name, "Beta");
         EXPECT_EQ(vc.nameTextField->stringValue(), QString());
         EXPECT_TRUE(vc.newClientPanel->isHidden());
         EXPECT_TRUE(shows(vc.addClientBtn, "add_user"));
         EXPECT_EQ(alerts.openSheets(), 0);
         // The keyboard is not handed on to the search field.
         EXPECT_FALSE(vc.searchTextField->isEditing());
     }},
    {"add_client_signed_out", 0, false, "add new client",
     [](VcFixture::Controller& vc) { vc.nameTextField->setStringValue(QStringLiteral("Beta")); },
     [](VcFixture::Controller& vc, auto& alerts, const ControlsFixture&) {
         // Nothing stored; the name stays for another try and the user is told why.
         EXPECT_EQ(vc.nameTextField->stringValue(), "Beta");
         ASSERT_EQ(alerts.openSheets(), 1);
         EXPECT_EQ(alerts.openSheet().messageText(), appkit::localized("CreateClientFailed"));
         EXPECT_EQ(alerts.openSheet().informativeText(),
                   appkit::localized("CreateClientFailedInfo"));
     }},
    {"set_deadline", 1, true, nullptr,
     [](VcFixture::Controller& vc) {
         // Opens the picker with id 4, then sets its value; setDateValue announces nothing, so
         // only the click on id 1 stores the deadline.
         vc.headerButtonClicked(4);
         vc.datePicker->setDateValue(QDateTime(QDate::currentDate().addDays(9), QTime(17, 30)));
     },
     [](VcFixture::Controller& vc, auto&, const ControlsFixture& f) {
         // The stored deadline must be the picked moment exactly, time of day included.
         EXPECT_EQ(fetchTask(f.task.id)->deadLine,
                   QDateTime(QDate::currentDate().addDays(9), QTime(17, 30)));
         EXPECT_TRUE(vc.datePickerBaseView->isHidden());
     }},
    {"cancel_date_picker", 2, true, nullptr,
     [](VcFixture::Controller& vc) { vc.headerButtonClicked(4); },
     [](VcFixture::Controller& vc, auto&, const ControlsFixture& f) {
         EXPECT_TRUE(vc.datePickerBaseView->isHidden());
         // Opacity is back to 0 as well as hidden, so a later opening starts from a clear panel.
         EXPECT_DOUBLE_EQ(layerOpacity(vc.datePickerBaseView), 0);
         // Cancelling stores no deadline on the chosen task.
         EXPECT_FALSE(fetchTask(f.task.id)->deadLine.has_value());
     }},
    {"open_client_panel",
     3,
     true,
     "open client panel",
     {},
     [](VcFixture::Controller& vc, auto& alerts, const ControlsFixture&) {
         // A single click on id 3 with nothing open shows the panel at full opacity.
         EXPECT_FALSE(vc.newClientPanel->isHidden());
         EXPECT_DOUBLE_EQ(layerOpacity(vc.newClientPanel), 1.0);
         // The name is typed at once.
         EXPECT_TRUE(vc.nameTextField->isEditing());
         // While the panel is open the add-client button shows the close icon; closing it brings
         // back add_user.
         EXPECT_TRUE(shows(vc.addClientBtn, "close"));
         EXPECT_EQ(alerts.openSheets(), 0);
     }},
    {"close_client_panel", 3, true, "open client panel",
     [](VcFixture::Controller& vc) { vc.headerButtonClicked(3); },
     [](VcFixture::Controller& vc, auto&, const ControlsFixture&) {
         EXPECT_TRUE(vc.newClientPanel->isHidden());
         // A second click on id 3 closes what the first opened and puts the icon back.
         EXPECT_TRUE(shows(vc.addClientBtn, "add_user"));
     }},
    {"open_client_panel_signed_out",
     3,
     false,
     "open client panel",
     {},
     [](VcFixture::Controller& vc, auto& alerts, const ControlsFixture&) {
         // Signed out, the panel stays hidden and a sheet asks the user to log in.
         EXPECT_TRUE(vc.newClientPanel->isHidden());
         ASSERT_EQ(alerts.openSheets(), 1);
         EXPECT_EQ(alerts.openSheet().messageText(), appkit::localized("Login"));
     }},
    {"show_date_picker",
     4,
     true,
     nullptr,
     {},
     [](VcFixture::Controller& vc, auto&, const ControlsFixture&) {
         EXPECT_FALSE(vc.datePickerBaseView->isHidden());
         EXPECT_DOUBLE_EQ(layerOpacity(vc.datePickerBaseView), 1.0);
     }},
    {"toggle_done",
     5,
     true,
     "done is clicked",
     {},
     [](VcFixture::Controller&, auto&, const ControlsFixture& f) {
         // Id 5 marks the chosen, open task done in the store.
         EXPECT_TRUE(fetchTask(f.task.id)->done);
     }},
    {"select_folder", 6, true, "select folder", {}, changesNothing},
    {"parent_folder", 7, true, "go to prev folder", {}, changesNothing},
    {"open_in_finder", 8, true, "open with new window", {}, changesNothing},
    {"new_folder", 9, true, "make new directory", {}, changesNothing},
    {"close_search", 10, true, "close search panel",
     [](VcFixture::Controller& vc) {
         // Typed text and a fully shown result panel give id 10 something to clear and hide.
         vc.searchTextField->setStringValue(QStringLiteral("offer"));
         setLayerOpacity(vc.searchResultPanel, 1.0);
         vc.searchResultPanel->show();
     },
     [](VcFixture::Controller& vc, auto&, const ControlsFixture&) {
         EXPECT_EQ(vc.searchTextField->stringValue(), QString());
         EXPECT_TRUE(vc.searchResultPanel->isHidden());
         // Closing the search leaves the panel hidden at opacity 0, not just faded.
         EXPECT_DOUBLE_EQ(layerOpacity(vc.searchResultPanel), 0);
     }},
    {"new_draft", 11, true, "new draft", {}, changesNothing},
    {"close_blank_selection", 12, true, "close", {}, changesNothing},
    {"refresh_lists",
     13,
     true,
     "refresh now",
     {},
     [](VcFixture::Controller& vc, auto&, const ControlsFixture&) {
         // Refreshing drops both selections; the client list is filled again with the one client,
         // and with no client chosen the task list is empty.
         EXPECT_FALSE(vc.selectedClientItem);
         EXPECT_FALSE(vc.selectedTaskItem);
         EXPECT_EQ(vc.clientListTableView->numberOfRows(), 1);
         EXPECT_EQ(vc.taskListTableView->numberOfRows(), 0);
     }},
    {"refresh_lists_signed_out",
     13,
     false,
     "refresh now",
     {},
     [](VcFixture::Controller& vc, auto& alerts, const ControlsFixture&) {
         // Signed out, refreshing shows no client and raises no sheet.
         EXPECT_EQ(vc.clientListTableView->numberOfRows(), 0);
         EXPECT_EQ(alerts.openSheets(), 0);
     }},
    {"import_files", 14, true, "import file", {}, changesNothing},
};

TEST_P(DispatchTest, EachIdRunsItsAction) {
    const DispatchCase& c = GetParam();
    // The task is chosen before the account state is set, so a signed-out case still has stored
    // data behind it.
    chooseTask();
    if (c.signedIn)
        setActiveAccount(true);
    else
        signOut();
    if (c.before)
        c.before(*vc);

    // Capture starts after the before step, so only the click's own lines are read.
    StdoutCapture output;
    vc->headerButtonClicked(c.id);
    const QStringList lines = output.lines();
    ASSERT_FALSE(lines.isEmpty());
    // Every id, valid or not, first prints this line.
    EXPECT_EQ(lines.front(), QStringLiteral("click btn id is %1").arg(c.id));
    if (c.line) {
        EXPECT_EQ(lines.value(1), c.line);
    } else if (c.check.target<decltype(&changesNothing)>()) {
        EXPECT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    }
    // The check runs whether or not the line checks passed.
    c.check(*vc, alerts, *this);
}

INSTANTIATE_TEST_SUITE_P(Ids, DispatchTest, ::testing::ValuesIn(kDispatchCases),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- Panel animations ---------------------------------------------------------------------

// Gives the controller the two height constraints the calendar actions move (it makes none of
// its own), at the heights given.
void bindPanelHeights(VcFixture::Controller& vc, qreal calendar, qreal panel) {
    // Both widgets are parented to taskListPanel, so the panel owns and deletes them; only the
    // .second constraint of each pair is kept.
    auto* calendarArea = new QWidget(vc.taskListPanel);
    auto* taskPanel = new QWidget(vc.taskListPanel);
    vc.calHeightConstraint =
        sizeConstraints(calendarArea, ViewKind::plainView, 10, calendar).second;
    vc.taskPanelHeightConstraint =
        sizeConstraints(taskPanel, ViewKind::plainView, 10, panel).second;
}

// One fading panel: how to reach it, and the action that opens it and the one that closes it.
struct FadeCase {
    const char* name;
    std::function<QWidget*(VcFixture::Controller&)> panel;
    std::function<void(VcFixture::Controller&)> open;
    std::function<void(VcFixture::Controller&)> close;
};

void PrintTo(const FadeCase& c, std::ostream* out) {
    *out << c.name;
}

class AnimatedControlsFixture : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        // Animations are turned on after the base SetUp, and the clock then moves time by hand in
        // milliseconds.
        appkit::setAnimationsEnabled(true);
    }

    // Each advance call moves animation time forward by that many milliseconds.
    corvtest::AnimationClock clock;
};

class PanelFadeTest : public AnimatedControlsFixture,
                      public ::testing::WithParamInterface<FadeCase> {};

// Each panel shows at once and fades in over 0.3 s (easing in and out: half way at 0.15 s); it
// fades out over 0.3 s and only then hides. A click while it fades turns the fade round from
// where it stands: the abandoned fade's end (hiding) never comes.
TEST_P(PanelFadeTest, PanelsFadeInAndOutOverAThirdOfASecond) {
    const FadeCase& c = GetParam();
    chooseTask();
    setActiveAccount(true);
    QWidget* panel = c.panel(*vc);
    c.open(*vc);
    EXPECT_FALSE(panel->isHidden());
    // Right after opening, the panel is shown yet fully transparent.
    EXPECT_DOUBLE_EQ(layerOpacity(panel), 0);
    clock.advance(150);
    EXPECT_DOUBLE_EQ(layerOpacity(panel), 0.5);
    // At 299 ms the panel is still below full opacity; it reaches 1 at 300 ms exactly, which pins
    // the length.
    clock.advance(149);
    EXPECT_LT(layerOpacity(panel), 1.0);
    clock.advance(1);
    EXPECT_DOUBLE_EQ(layerOpacity(panel), 1.0);

    c.close(*vc);
    // The panel stays shown while it fades out and hides only at the end, 300 ms later.
    EXPECT_FALSE(panel->isHidden());
    clock.advance(150);
    EXPECT_DOUBLE_EQ(layerOpacity(panel), 0.5);
    EXPECT_FALSE(panel->isHidden());
    clock.advance(150);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_DOUBLE_EQ(layerOpacity(panel), 0);

    c.open(*vc);
    clock.advance(150);
    c.close(*vc);
    clock.advance(150);
    // The open stops at 0.5 after 150 ms; the close then fades from 0.5 towards 0 over a full 300
    // ms, so halfway through it stands at 0.25.
    EXPECT_DOUBLE_EQ(layerOpacity(panel), 0.25);
    c.open(*vc);
    clock.advance(300);
    EXPECT_FALSE(panel->isHidden());
    EXPECT_DOUBLE_EQ(layerOpacity(panel), 1.0);
    // Three quick clicks: the last decides, and after 300 ms the panel is hidden.
    c.close(*vc);
    c.open(*vc);
    c.close(*vc);
    clock.advance(300);
    EXPECT_TRUE(panel->isHidden());
}

// The client panel opens and closes with id 3; the picker opens with 4 and closes with 2; search
// results open through searchTasks and close with 10.
INSTANTIATE_TEST_SUITE_P(
    Panels, PanelFadeTest,
    ::testing::Values(
        FadeCase{"new_client_panel",
                 [](VcFixture::Controller& vc) -> QWidget* { return vc.newClientPanel; },
                 [](VcFixture::Controller& vc) { vc.headerButtonClicked(3); },
                 [](VcFixture::Controller& vc) { vc.headerButtonClicked(3); }},
        FadeCase{"date_picker_panel",
                 [](VcFixture::Controller& vc) -> QWidget* { return vc.datePickerBaseView; },
                 [](VcFixture::Controller& vc) { vc.headerButtonClicked(4); },
                 [](VcFixture::Controller& vc) { vc.headerButtonClicked(2); }},
        FadeCase{"search_result_panel",
                 [](VcFixture::Controller& vc) -> QWidget* { return vc.searchResultPanel; },
                 [](VcFixture::Controller& vc) { vc.searchTasks(QStringLiteral("offer")); },
                 [](VcFixture::Controller& vc) { vc.headerButtonClicked(10); }}),
    [](const auto& param) { return std::string(param.param.name); });

// The calendar area and the task panel move to their new heights over 0.8 s.
using PanelHeightsTest = AnimatedControlsFixture;

TEST_F(PanelHeightsTest, TheCalendarAreaOpensAndClosesOverEightTenthsOfASecond) {
    // The calendar starts closed at 0 with the task panel at 118; opening moves them to 158 and
    // 278.
    bindPanelHeights(*vc, 0, 118);
    const auto heights = [this] {
        return std::pair(vc->calHeightConstraint->constant(),
                         vc->taskPanelHeightConstraint->constant());
    };
    vc->calendarSetUpIsClicked();
    EXPECT_EQ(heights(), std::pair(0.0, 118.0));
    clock.advance(400);
    // Halfway through the 800 ms, with easing in and out: calendar 0 to 158 is at 79, panel 118 to
    // 278 is at 198.
    EXPECT_EQ(heights(), std::pair(79.0, 198.0));
    clock.advance(399);
    EXPECT_LT(heights().first, 158);
    clock.advance(1);
    EXPECT_EQ(heights(), std::pair(158.0, 278.0));

    // Each click while the heights move turns them round from where they stand.
    vc->calendarSetUpIsClicked();
    clock.advance(400);
    // Turned round from 158 and 278, 400 ms halfway back puts them at 79 and 198.
    EXPECT_EQ(heights(), std::pair(79.0, 198.0));
    vc->calendarSetUpIsClicked();
    clock.advance(400);
    // From 79 heading for 158, halfway is 79 + 39.5 = 118.5; the panel, from 198 towards 278, is
    // at 238.
    EXPECT_EQ(heights(), std::pair(118.5, 238.0));
    vc->calendarSetUpIsClicked();
    // The last click runs a full 800 ms back to the closed heights.
    clock.advance(800);
    EXPECT_EQ(heights(), std::pair(0.0, 118.0));
}

// ---- Actions no control reaches ---------------------------------------------------------------

struct UnreachedCase {
    const char* name;
    // Optional setup run after startState and before the action.
    std::function<void(VcFixture::Controller&)> before;
    std::function<void(VcFixture::Controller&)> action;
    // The lines the action writes: all of them, or (onlyThese false, where the action ends the
    // editing of the new-task field, whose own lines follow) the first ones.
    QStringList lines;
    // True compares all output lines; false compares only the first lines.list.size() of them.
    bool onlyThese;
    std::function<void(VcFixture::Controller&, const ControlsFixture&)> check;
};

void PrintTo(const UnreachedCase& c, std::ostream* out) {
    *out << c.name;
}

class UnreachedActionTest : public ControlsFixture,
                            public ::testing::WithParamInterface<UnreachedCase> {};

// The text on the deadline button, read through its label.
QString deadlineButtonText(const VcFixture::Controller& vc) {
    return vc.addBtnForDate->label()->stringValue();
}

// The state every case starts from: the calendar area open, a date on the deadline button, the
// new-task field being typed into.
void startState(VcFixture::Controller& vc) {
    // Starts from the open heights, 158 and 278, that the calendar opening reaches.
    bindPanelHeights(vc, 158, 278);
    vc.addBtnForDate->label()->setStringValue(QStringLiteral("2020/3/7"));
    vc.taskTextField->beginEditing();
}

void leftAsItWas(VcFixture::Controller& vc, const ControlsFixture&) {
    EXPECT_EQ(vc.calHeightConstraint->constant(), 158);
    EXPECT_EQ(vc.taskPanelHeightConstraint->constant(), 278);
    EXPECT_EQ(deadlineButtonText(vc), "2020/3/7");
    EXPECT_TRUE(vc.taskTextField->isEditing());
    // One task item: the task chosen by chooseTask.
    EXPECT_EQ(vc.taskItems.size(), 1u);
    EXPECT_TRUE(vc.newClientPanel->isHidden());
    EXPECT_TRUE(vc.datePickerBaseView->isHidden());
}

// Actions called directly on the controller, each starting from startState.
const UnreachedCase kUnreachedCases[] = {
    {"add_new_task",
     [](VcFixture::Controller& vc) { vc.taskTextField->setStringValue(QStringLiteral("Draft")); },
     [](VcFixture::Controller& vc) { vc.addNewTaskIsClicked(); },
     {"new task"},
     false,
     [](VcFixture::Controller& vc, const ControlsFixture& f) {
         // A row for the title, stored nowhere.
         ASSERT_EQ(vc.taskItems.size(), 2u);
         // The new row carries the typed title and an empty id, and the store still holds one task
         // for the client.
         EXPECT_EQ(vc.taskItems.back().title, "Draft");
         EXPECT_TRUE(vc.taskItems.back().id.isEmpty());
         EXPECT_EQ(fetchClient(f.client.id)->tasks.size(), 1u);
         EXPECT_EQ(vc.taskTextField->stringValue(), QString());
         EXPECT_FALSE(vc.taskTextField->isEditing());
         // The button goes back to "Set deadline" and the calendar area closes to 0 and 118 at
         // once.
         EXPECT_EQ(deadlineButtonText(vc), "Set deadline");
         EXPECT_EQ(vc.calHeightConstraint->constant(), 0);
         EXPECT_EQ(vc.taskPanelHeightConstraint->constant(), 118);
     }},
    {"add_new_task_without_title",
     {},
     [](VcFixture::Controller& vc) { vc.addNewTaskIsClicked(); },
     {"new task"},
     true,
     leftAsItWas},
    {"calendar_set_up_closes",
     {},
     [](VcFixture::Controller& vc) { vc.calendarSetUpIsClicked(); },
     {"click cal now"},
     false,
     [](VcFixture::Controller& vc, const ControlsFixture&) {
         EXPECT_EQ(vc.calHeightConstraint->constant(), 0);
         EXPECT_EQ(vc.taskPanelHeightConstraint->constant(), 118);
         EXPECT_FALSE(vc.taskTextField->isEditing());
     }},
    {"calendar_set_up_opens",
     [](VcFixture::Controller& vc) {
         // Closed heights before the click, so the action opens the area.
         vc.calHeightConstraint->setConstant(0);
         vc.taskPanelHeightConstraint->setConstant(118);
     },
     [](VcFixture::Controller& vc) { vc.calendarSetUpIsClicked(); },
     {"click cal now"},
     false,
     [](VcFixture::Controller& vc, const ControlsFixture&) {
         EXPECT_EQ(vc.calHeightConstraint->constant(), 158);
         EXPECT_EQ(vc.taskPanelHeightConstraint->constant(), 278);
         EXPECT_FALSE(vc.taskTextField->isEditing());
     }},
    {"calendar_set_up_without_heights",
     [](VcFixture::Controller& vc) {
         // With no constraints bound the click still ends the editing and leaves the deadline text
         // as it was.
         vc.calHeightConstraint = nullptr;
         vc.taskPanelHeightConstraint = nullptr;
     },
     [](VcFixture::Controller& vc) { vc.calendarSetUpIsClicked(); },
     {"click cal now"},
     false,
     [](VcFixture::Controller& vc, const ControlsFixture&) {
         EXPECT_FALSE(vc.taskTextField->isEditing());
         EXPECT_EQ(deadlineButtonText(vc), "2020/3/7");
     }},
    {"animate_panel_heights",
     {},
     [](VcFixture::Controller& vc) { vc.animatePanelHeights(40, 160); },
     {},
     true,
     [](VcFixture::Controller& vc, const ControlsFixture&) {
         // In this fixture the constants already equal the targets right after the call.
         EXPECT_EQ(vc.calHeightConstraint->constant(), 40);
         EXPECT_EQ(vc.taskPanelHeightConstraint->constant(), 160);
     }},
    {"add_client",
     {},
     [](VcFixture::Controller& vc) { vc.addClientIsClicked(); },
     {"add client"},
     true,
     leftAsItWas},
    {"dot_menu",
     {},
     [](VcFixture::Controller& vc) { vc.dotMenuIsClicked(); },
     {"open menu"},
     true,
     leftAsItWas},
    {"set_date_picker",
     {},
     [](VcFixture::Controller& vc) { vc.setDatepickerIsClicked(); },
     {},
     true,
     leftAsItWas},
    {"date_selected_for_new_task",
     [](VcFixture::Controller& vc) {
         // The picker holds this moment; the action prints it in ISO form and writes it on the
         // button as year/month/day without leading zeros.
         vc.datePicker->setDateValue(QDateTime(QDate(2021, 1, 5), QTime(10, 0)));
     },
     [](VcFixture::Controller& vc) { vc.dateSelectedForNewTask(); },
     {"2021-01-05T10:00:00"},
     false,
     [](VcFixture::Controller& vc, const ControlsFixture&) {
         EXPECT_EQ(deadlineButtonText(vc), "2021/1/5");
         EXPECT_FALSE(vc.taskTextField->isEditing());
         // The calendar area stays open after a date is chosen.
         EXPECT_EQ(vc.calHeightConstraint->constant(), 158);
     }},
};

TEST_P(UnreachedActionTest, EachDoesWhatItsActionDoes) {
    const UnreachedCase& c = GetParam();
    chooseTask();
    // The account is made active, then changeAccountStatus is called before the starting state is
    // set.
    setActiveAccount(true);
    vc->changeAccountStatus();
    startState(*vc);
    if (c.before)
        c.before(*vc);
    StdoutCapture output;
    c.action(*vc);
    const QStringList lines = output.lines();
    // onlyThese compares the whole output; otherwise mid takes only the leading lines that the
    // case lists.
    if (c.onlyThese)
        EXPECT_EQ(lines, c.lines);
    else
        EXPECT_EQ(lines.mid(0, c.lines.size()), c.lines);
    c.check(*vc, *this);
    // No action here may raise a sheet.
    EXPECT_EQ(alerts.openSheets(), 0);
    // Ending the editing of the empty new-task field adds no task.
    EXPECT_EQ(fetchClient(client.id)->tasks.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Actions, UnreachedActionTest, ::testing::ValuesIn(kUnreachedCases),
                         [](const auto& param) { return std::string(param.param.name); });

// ---- Done toggle ----------------------------------------------------------------------------

using DoneToggleTest = ControlsFixture;

// Toggling done plays "Glass", shows done_active and drops the client's remaining count to 0;
// toggling back plays "Pop" and restores the count to 1.
TEST_F(DoneToggleTest, MarksDoneAndUndoneWithTheirSoundsAndCounts) {
    chooseTask();
    vc->headerButtonClicked(5);
    EXPECT_TRUE(fetchTask(task.id)->done);
    EXPECT_EQ(sounds.played(), QStringList{"Glass"});
    EXPECT_TRUE(shows(vc->doneBtn, "done_active"));
    EXPECT_TRUE(vc->selectedTaskItem->isDone);
    EXPECT_EQ(clientCell(0)->remainingTask(), 0);
    // Under "ONGOING" the finished task leaves the list.
    ASSERT_TRUE(waitForRows(vc->taskListTableView, 0));

    vc->headerButtonClicked(5);
    EXPECT_FALSE(fetchTask(task.id)->done);
    EXPECT_EQ(sounds.played(), (QStringList{"Glass", "Pop"}));
    EXPECT_TRUE(shows(vc->doneBtn, "done_inactive"));
    EXPECT_FALSE(vc->selectedTaskItem->isDone);
    EXPECT_EQ(clientCell(0)->remainingTask(), 1);
    // Undone, the task comes back into the list.
    ASSERT_TRUE(waitForRows(vc->taskListTableView, 1));
}

// When the store update fails on a deleted task, the toggle plays no sound and leaves both the
// item and the button as they were.
TEST_F(DoneToggleTest, AFailedUpdateChangesNothing) {
    chooseTask();
    // Another machine deleted the task meanwhile.
    ASSERT_TRUE(deleteTask(task.id));
    vc->headerButtonClicked(5);
    EXPECT_TRUE(sounds.played().isEmpty());
    EXPECT_FALSE(vc->selectedTaskItem->isDone);
    EXPECT_TRUE(shows(vc->doneBtn, "done_inactive"));
}

TEST_F(DoneToggleTest, WithNoTaskChosenNothingHappens) {
    client = addClient(QStringLiteral("Acme"));
    addTask(client.id, QStringLiteral("open"));
    loadClients();
    vc->clientListTableView->selectRow(0);
    StdoutCapture output;
    // With a client chosen but no task, the done button prints "skip it" and stores nothing.
    vc->doneBtnClicked();
    EXPECT_TRUE(output.lines().contains("skip it"));
    EXPECT_TRUE(sounds.played().isEmpty());
    EXPECT_FALSE(fetchTask(vc->realmTasks->at(0).id)->done);
}

// ---- Deadline from the picker ---------------------------------------------------------------

struct DeadlineCase {
    // Days from today for the picked moment, and the colours the row and the counter must then
    // show.
    int days;
    QColor rowColor;
    QColor counterColor;
};

// Sets a deadline through the picker and checks that the row, the counter and the store all
// follow.
class DeadlineTest : public ControlsFixture, public ::testing::WithParamInterface<DeadlineCase> {};

TEST_P(DeadlineTest, ThePickedMomentIsStoredAndColoursTheRowAndTheCounter) {
    const DeadlineCase c = GetParam();
    chooseTask();
    // Setting a deadline must not change how many open tasks the counter reports.
    const int countBefore = clientCell(0)->remainingTask();
    vc->headerButtonClicked(4);
    const QDateTime picked(QDate::currentDate().addDays(c.days), QTime(18, 45));
    // setDateValue announces nothing, so the store changes only through setDeadlineFromPicker.
    vc->datePicker->setDateValue(picked);

    vc->setDeadlineFromPicker();
    EXPECT_EQ(fetchTask(task.id)->deadLine, picked);
    EXPECT_TRUE(vc->datePickerBaseView->isHidden());
    EXPECT_EQ(sounds.played(), QStringList{"Tink"});
    EXPECT_EQ(vc->selectedTaskItem->deadLineText(), TaskCellView::deadLineTextFor(picked));
    EXPECT_EQ(vc->selectedTaskItem->deadLineColor(), c.rowColor);
    // The row follows the stored task.
    ASSERT_TRUE(corvtest::waitUntil(
        [&] { return taskCell(0)->deadLineText() == TaskCellView::deadLineTextFor(picked); }));
    EXPECT_EQ(taskCell(0)->deadLineColor(), c.rowColor);
    EXPECT_EQ(clientCell(0)->taskCounterLabel()->backgroundColor(), c.counterColor);
    EXPECT_EQ(clientCell(0)->remainingTask(), countBefore);
}

// Two days overdue and today are red, three days amber, ten days blue; in the blue band the row
// and the counter differ in their green channel.
INSTANTIATE_TEST_SUITE_P(
    Bands, DeadlineTest,
    ::testing::Values(DeadlineCase{-2, rgb(0.9, 0.41, 0.41), rgb(0.9, 0.41, 0.41)},
                      DeadlineCase{0, rgb(0.9, 0.41, 0.41), rgb(0.9, 0.41, 0.41)},
                      DeadlineCase{3, rgb(0.86, 0.68, 0.26), rgb(0.86, 0.68, 0.26)},
                      DeadlineCase{10, rgb(0.46, 0.65, 0.72), rgb(0.46, 0.66, 0.72)}));

using DeadlineWithoutTaskTest = ControlsFixture;

TEST_F(DeadlineWithoutTaskTest, ThePanelStaysOpenAndNothingIsStored) {
    client = addClient(QStringLiteral("Acme"));
    addTask(client.id, QStringLiteral("open"));
    loadClients();
    vc->clientListTableView->selectRow(0);
    vc->headerButtonClicked(4);
    StdoutCapture output;
    // With no task chosen, id 1 prints "skip it for date", keeps the picker open, stores nothing
    // and plays no sound.
    vc->headerButtonClicked(1);
    EXPECT_TRUE(output.lines().contains("skip it for date"));
    EXPECT_FALSE(vc->datePickerBaseView->isHidden());
    EXPECT_FALSE(fetchTask(vc->realmTasks->at(0).id)->deadLine.has_value());
    EXPECT_TRUE(sounds.played().isEmpty());
}

} // namespace
