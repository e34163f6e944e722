#include "VC/MainTaskManagementVC.h"

#include "Browser/WorkSpaceScrollView.h"
#include "Realm/RealmModels.h"
#include "Views/ClientCellView.h"
#include "Views/ConsoleLog.h"
#include "Views/CusButton.h"
#include "Views/CusNoteTextField.h"
#include "Views/CusRoundButton.h"
#include "Views/CusTabButton.h"
#include "Views/CusTextField.h"
#include "Views/ImageView.h"
#include "Views/LayerOpacity.h"
#include "Views/LayerView.h"
#include "Views/TaskCellView.h"
#include "Views/TaskTableView.h"
#include "Views/TextField.h"
#include "ui_MainTaskManagementVC.h"

#include <appkit/Images.h>
#include <appkit/Localization.h>
#include <appkit/TableView.h>

#include "VC/DatePicker.h"
#include <QShowEvent>
#include <QTimer>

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
      dateTimer(new QTimer(this)), checkDeadlineTimer(new QTimer(this)),
      syncAuthServerURL(authServerURL()) {
    // Views made in code wait, hidden, until the window is built and places them; the ones it
    // never places stay so.
    for (QWidget* view : std::initializer_list<QWidget*>{
             datePickerBaseView, newClientPanel, addClientBtn, dotMenuBtn, refreshBtn, addTaskBtn,
             addBtnForDate, goToParentFolderBtn, doneBtn, workspaceBtn, tabAllBtn, tabOngoingBtn,
             tabDoneBtn, searchTextField, nameTextField, taskTextField, clientNameLabel,
             currentDateAndTimerLabel, datePicker})
        view->hide();
}

MainTaskManagementVC::~MainTaskManagementVC() {
    notificationToken.invalidate();
    notificationTokenForTask.invalidate();
    userDocumentListener_.remove();
    // The row cells this controller owns go before the tables that may still hold them.
    searchTaskItems.clear();
    taskItems.clear();
    clientItems.clear();
}

void MainTaskManagementVC::loadViewIfNeeded() {
    if (viewLoaded_)
        return;
    viewLoaded_ = true;
    ui_ = std::make_unique<Ui::MainTaskManagementVC>();
    ui_->setupUi(this);
    connectOutlets();
    viewDidLoad();
}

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
    loadViewIfNeeded();
    // The window system's own show events (a restore) are no new appearance of the view.
    if (!event->spontaneous())
        viewDidAppear();
}

void MainTaskManagementVC::viewDidAppear() {
    ensureSignedInUserRestored([this] {
        checkAuthState();
        listenUserDocument();
    });
}

void MainTaskManagementVC::setSelectedFolder(const std::optional<QUrl>& folder) {
    selectedFolder_ = folder;
    showFolder();
}

void MainTaskManagementVC::setSelectedItem(const std::optional<QUrl>& item) {
    selectedItem_ = item;
    updateSelectedFileInfo();
}

void MainTaskManagementVC::showFolder() {
    // The browser lists the folder; without one it shows an empty list.
    if (!selectedFolder_)
        filesList.clear();
    if (workspaceTableView)
        workspaceTableView->reloadData();
}

void MainTaskManagementVC::updateSelectedFileInfo() {}

void MainTaskManagementVC::clearTaskDetail() {
    doneBtn->iconView()->setImage(appkit::image(QStringLiteral("done_inactive")));
    if (taskTitleTextField)
        taskTitleTextField->setStringValue(QString());
    if (noteTextView)
        showMemoText(QString());
}

void MainTaskManagementVC::clearWorkingFolderPanel() {
    setSelectedFolder(std::nullopt);
    fileItems.clear();
    filesList.clear();
    if (workspaceTableView)
        workspaceTableView->reloadData();
    if (folderTitleTextField)
        folderTitleTextField->setStringValue(appkit::localized("SelectWorkingFolder"));
    workspaceBtn->iconView()->setImage(appkit::image(QStringLiteral("workspace")));
}

void MainTaskManagementVC::dimNoteView() {
    if (noteView)
        setLayerOpacity(noteView, 0.3);
    if (noteTextView)
        noteTextView->hide();
}

void MainTaskManagementVC::showTabAsChosen(CusTabButton* chosen) {
    for (CusTabButton* tab : {tabAllBtn, tabOngoingBtn, tabDoneBtn})
        tab->setTabColor(tab == chosen ? tab->activeColor : tab->inactiveColor);
}

void MainTaskManagementVC::moveDroppedFiles(const QList<QUrl>&) {}

void MainTaskManagementVC::fileMoveDestinationSelected(const std::optional<QString>&) {}

void MainTaskManagementVC::duplicationDestinationSelected(const QString&) {}

QList<QUrl> MainTaskManagementVC::fileUrlsForMoving() {
    return fileUrlsForMoving_;
}
