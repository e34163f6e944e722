/*
 * Creates the controller's controls hidden and wires its account session at construction. The
 * interface file is loaded later, once, on the first show or an explicit call, and its outlets are
 * copied into guarded pointers before the window is built. Each non-spontaneous show waits for the
 * session to restore the signed-in user, then checks the auth state and listens to the user
 * document. Working-folder selection and file moves go to the browser. The clear helpers reset the
 * task detail, folder panel and memo view, and tolerate outlets that are not loaded yet.
 */
#include "VC/MainTaskManagementVC.h"

#include "Browser/WorkSpaceScrollView.h"
#include "Realm/ConsoleLog.h"
#include "Realm/RealmModels.h"
#include "Views/ClientCellView.h"
#include "Views/CusButton.h"
#include "Views/CusNoteTextField.h"
#include "Views/CusRoundButton.h"
#include "Views/CusTabButton.h"
#include "Views/CusTextField.h"
#include "Views/DesktopControls.h"
#include "Views/ImageView.h"
#include "Views/TaskCellView.h"
#include "Views/TaskTableView.h"
#include "ui_MainTaskManagementVC.h"

#include <appkit/Images.h>
#include <appkit/Localization.h>
#include <appkit/TableView.h>

#include "VC/DatePicker.h"
#include <QShowEvent>
#include <QTimer>

// Every control is a child of this view, so Qt deletes it with the view; the browser gets the
// controller as its host.
MainTaskManagementVC::MainTaskManagementVC(QWidget* parent)
    : QWidget(parent), datePickerBaseView(new LayerView(this)), newClientPanel(new LayerView(this)),
      addClientBtn(new CusRoundButton(this)), dotMenuBtn(new CusRoundButton(this)),
      refreshBtn(new CusRoundButton(this)), addTaskBtn(new CusRoundButton(this)),
      addBtnForDate(new CusButton(this)), goToParentFolderBtn(new CusRoundButton(this)),
      doneBtn(new CusRoundButton(this)), workspaceBtn(new CusRoundButton(this)),
      tabAllBtn(new CusTabButton(this)), tabOngoingBtn(new CusTabButton(this)),
      tabDoneBtn(new CusTabButton(this)), searchTextField(new TextField(this)),
      nameTextField(new CusTextField(this)), taskTextField(new CusTextField(this)),
      clientNameLabel(new TextField(this)), currentDateAndTimerLabel(new TextField(this)),
      datePicker(new DatePicker(this)), clients{QStringLiteral("A"), QStringLiteral("B"),
                                                QStringLiteral("C")},
      tasks{QStringLiteral("Go to library with my friend"),
            QStringLiteral("Make a logo data with my parent in Tokyo at early morning"),
            QStringLiteral("What do you do for now")},
      browser_(std::make_unique<Browser>(*this)), dateTimer(new QTimer(this)),
      checkDeadlineTimer(new QTimer(this)) {
    // Views made in code wait, hidden, until the window is built and places them; the ones it
    // never places stay so.
    for (QWidget* view : std::initializer_list<QWidget*>{
             datePickerBaseView, newClientPanel, addClientBtn, dotMenuBtn, refreshBtn, addTaskBtn,
             addBtnForDate, goToParentFolderBtn, doneBtn, workspaceBtn, tabAllBtn, tabOngoingBtn,
             tabDoneBtn, searchTextField, nameTextField, taskTextField, clientNameLabel,
             currentDateAndTimerLabel, datePicker})
        view->hide();

    // These connections exist from construction, before the interface file is loaded; the lambdas
    // use this as context, so they are dropped with the controller.
    connect(&accountSession_, &AccountSession::loginRequested, this,
            &MainTaskManagementVC::showLoginDialog);
    connect(&accountSession_, &AccountSession::accountStatusChanged, this,
            [this](bool active) { taskTextField->setEnabled(active); });
    connect(&accountSession_, &AccountSession::signedIn, this,
            &MainTaskManagementVC::accountSignedIn);
    connect(&accountSession_, &AccountSession::clientsLoadRequested, this, [this] {
        showSyncDataState();
        loadClients();
    });
    connect(&accountSession_, &AccountSession::syncLoginFailed, this,
            &MainTaskManagementVC::syncLoginFailed);
    // The pending memo is written while the session is still signed in, before the signedOut
    // handler runs.
    connect(&accountSession_, &AccountSession::aboutToSignOut, this,
            &MainTaskManagementVC::flushPendingMemo);
    connect(&accountSession_, &AccountSession::signedOut, this,
            &MainTaskManagementVC::accountSignedOut);
}

// Stops the change notifications of the client and task results before the members they would
// touch are destroyed.
MainTaskManagementVC::~MainTaskManagementVC() {
    notificationToken.invalidate();
    notificationTokenForTask.invalidate();
}

void MainTaskManagementVC::loadViewIfNeeded() {
    if (viewLoaded_)
        return;
    // The flag is set before the build, so a call made while the build runs returns at once
    // instead of building twice.
    viewLoaded_ = true;
    ui_ = std::make_unique<Ui::MainTaskManagementVC>();
    ui_->setupUi(this);
    connectOutlets();
    viewDidLoad();
}

// Copies each outlet into a QPointer, which turns null if its widget is deleted; the helpers below
// test them before use.
void MainTaskManagementVC::connectOutlets() {
    clientListPanel = ui_->clientListPanel;
    mainHeader = ui_->mainHeader;
    taskListPanel = ui_->taskListPanel;
    taskDetailPanel = ui_->taskDetailPanel;
    mainHeaderDivider = ui_->mainHeaderDivider;
    taskListPanelDivider = ui_->taskListPanelDivider;
    taskHeader = ui_->taskHeader;
    taskHeaderDivider = ui_->taskHeaderDivider;
    horizontalSplitView = ui_->horizontalSplitView;
    noteView = ui_->noteView;
    noteTextView = ui_->noteTextView;
    workspaceHeader = ui_->workspaceHeader;
    workspaceScrollView = ui_->workspaceScrollView;
    searchResultPanel = ui_->searchResultPanel;
    clientListTableView = ui_->clientListTableView;
    taskListTableView = ui_->taskListTableView;
    workspaceTableView = ui_->workspaceTableView;
    taskSearchResultTableView = ui_->taskSearchResultTableView;
    taskTitleTextField = ui_->taskTitleTextField;
    folderTitleTextField = ui_->folderTitleTextField;
}

void MainTaskManagementVC::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Loading precedes viewDidAppear, so the window exists when the session's callback runs; after
    // the first show this returns at once.
    loadViewIfNeeded();
    // The window system's own show events (a restore) are no new appearance of the view.
    if (!event->spontaneous())
        viewDidAppear();
}

void MainTaskManagementVC::viewDidAppear() {
    // The auth check and the document listener run only from the session's callback, once the
    // signed-in user is restored.
    accountSession_.ensureSignedInUserRestored([this] {
        checkAuthState();
        listenUserDocument();
    });
}

void MainTaskManagementVC::setSelectedFolder(const std::optional<QUrl>& folder) {
    browser_->setSelectedFolder(folder);
}

void MainTaskManagementVC::setSelectedItem(const std::optional<QUrl>& item) {
    browser_->setSelectedItem(item);
    // Row marks follow the browser's new item, so the marked row is the one a click on its name
    // renames.
    markSelectedFileRow();
    updateSelectedFileInfo();
}

void MainTaskManagementVC::showFolder() {
    // Assigns the current folder back, which shows it again.
    browser_->setSelectedFolder(browser_->selectedFolder());
}

void MainTaskManagementVC::updateSelectedFileInfo() {}

void MainTaskManagementVC::clearTaskDetail() {
    doneBtn->iconView()->setImage(appkit::image(QStringLiteral("done_inactive")));
    // The outlets may be null before the view loads; doneBtn is made in the constructor and always
    // exists.
    if (taskTitleTextField)
        taskTitleTextField->setStringValue(QString());
    if (noteTextView)
        showMemoText(QString());
}

void MainTaskManagementVC::clearWorkingFolderPanel() {
    browser_->clear();
    workspaceBtn->iconView()->setImage(appkit::image(QStringLiteral("workspace")));
}

void MainTaskManagementVC::dimNoteView() {
    // The note fades to 30% opacity, and its text view is hidden and read-only, so no typing is
    // taken without a task to store it.
    if (noteView)
        setLayerOpacity(noteView, 0.3);
    if (noteTextView) {
        noteTextView->hide();
        noteTextView->setReadOnly(true);
    }
}

void MainTaskManagementVC::clearShownTask() {
    selectedTaskItem.reset();
    clearTaskDetail();
    clearWorkingFolderPanel();
    dimNoteView();
}

void MainTaskManagementVC::clearShownTaskIfGone() {
    // Only a task known to be gone: without a database nothing can be told.
    if (selectedTaskItem && fetchTask(selectedTaskItem->id).notThere())
        clearShownTask();
}

void MainTaskManagementVC::showTabAsChosen(CusTabButton* chosen) {
    // Exactly one tab, the chosen one, gets its active colour; a pointer matching none of the
    // three leaves all three inactive.
    for (CusTabButton* tab : {tabAllBtn, tabOngoingBtn, tabDoneBtn})
        tab->setTabColor(tab == chosen ? tab->activeColor : tab->inactiveColor);
}

// The drag-and-drop delegate calls go straight to the browser, which holds the folder state.
void MainTaskManagementVC::moveDroppedFiles(const QList<QUrl>& fileUrls) {
    browser_->moveDroppedFiles(fileUrls);
}

void MainTaskManagementVC::fileMoveDestinationSelected(const std::optional<QString>& folderUrl) {
    browser_->fileMoveDestinationSelected(folderUrl);
}

QList<QUrl> MainTaskManagementVC::fileUrlsForMoving() {
    return browser_->fileUrlsForMoving;
}
