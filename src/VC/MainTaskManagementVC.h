#pragma once

#include "Realm/ClientItem.h"
#include "Realm/TaskItem.h"
#include "VC/TaskRowData.h"
#include "Views/ClientCellView.h"
#include "Views/MainTaskVCDelegate.h"
#include "Views/TaskCellView.h"
#include "Views/TextFieldDelegate.h"

#include <appkit/TableDataSource.h>
#include <appkit/TableDelegate.h>
#include <firebase/DocumentSnapshot.h>
#include <firebase/Error.h>
#include <firebase/ListenerRegistration.h>
#include <firebase/User.h>
#include <store/CollectionChange.h>
#include <store/NotificationToken.h>
#include <store/Results.h>

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BlankDesignDataSelectionVC;
class CusButton;
class CusNoteTextField;
class CusRoundButton;
class CusTabButton;
class CusTextField;
class DatePicker;
class LayerView;
class LayoutConstraint;
class QLineEdit;
class QMenu;
class QSplitter;
class QTimer;
class SelectDestinationForDuplicationVC;
class TaskTableView;
class TextField;
class WorkSpaceScrollView;

namespace appkit {
class TableView;
}
namespace fb {
class Auth;
class Firestore;
} // namespace fb
namespace syncclient {
class SyncUser;
struct SyncError;
} // namespace syncclient
namespace Ui {
class MainTaskManagementVC;
}

// The one view controller of the main window, and its view: the client list, the tasks of the
// chosen client, the task's detail and its working folder. It holds the state of the whole
// window (lists, selection, browser, timers, account session); the records live in the user's
// database and are changed through the data-access functions.
//
// The interface file gives the panels, the four tables and a few fields; the rest is built in
// code when the view loads. Every showing of the view checks the signed-in user.
class MainTaskManagementVC : public QWidget,
                             public MainTaskVCDelegate,
                             public TextFieldDelegate,
                             public appkit::TableDataSource,
                             public appkit::TableDelegate {
    Q_OBJECT
public:
    explicit MainTaskManagementVC(QWidget* parent = nullptr);
    ~MainTaskManagementVC() override;

    // Loads the interface file and builds the window, once; showing the view does it as well.
    void loadViewIfNeeded();
    bool isViewLoaded() const { return viewLoaded_; }

    // Action of the account menu item: the account sheet while a user is signed in, the login
    // sheet otherwise. The sender is not used.
    void loginMenuItemSelected(QObject* sender = nullptr);

    // ---- Stored state, in declaration order --------------------------------------------------
    // Outlets of the interface file: weak, except the memo view, which the view keeps as long as
    // the controller lives.
    QPointer<QWidget> clientListPanel;
    QPointer<QWidget> mainHeader;
    QPointer<QWidget> taskListPanel;
    QPointer<QWidget> taskDetailPanel;
    QPointer<QWidget> mainHeaderDivider;
    QPointer<QWidget> taskListPanelDivider;
    QPointer<QWidget> taskHeader;
    QPointer<QWidget> taskHeaderDivider;
    QPointer<QSplitter> horizontalSplitView;
    QPointer<LayerView> noteView;
    CusNoteTextField* noteTextView = nullptr;
    QPointer<QWidget> workspaceHeader;
    QPointer<WorkSpaceScrollView> workspaceScrollView;
    LayerView* const datePickerBaseView;
    LayerView* const newClientPanel;
    QPointer<LayerView> searchResultPanel;
    QPointer<BlankDesignDataSelectionVC> blankSelectionVC;
    QPointer<SelectDestinationForDuplicationVC> selectDestinationVC;
    QPointer<appkit::TableView> clientListTableView;
    QPointer<TaskTableView> taskListTableView;
    QPointer<appkit::TableView> workspaceTableView;
    QPointer<appkit::TableView> taskSearchResultTableView;
    CusRoundButton* const addClientBtn;
    CusRoundButton* const dotMenuBtn;
    CusRoundButton* const refreshBtn;
    CusRoundButton* const addTaskBtn;
    CusButton* const addBtnForDate;
    CusRoundButton* const goToParentFolderBtn;
    CusRoundButton* const doneBtn;
    CusRoundButton* const workspaceBtn;
    CusTabButton* const tabAllBtn;
    CusTabButton* const tabOngoingBtn;
    CusTabButton* const tabDoneBtn;
    TextField* const searchTextField;
    CusTextField* const nameTextField;
    CusTextField* const taskTextField;
    TextField* const clientNameLabel;
    TextField* const currentDateAndTimerLabel;
    QPointer<TextField> taskTitleTextField;
    QPointer<TextField> folderTitleTextField;
    DatePicker* const datePicker;
    LayoutConstraint* calHeightConstraint = nullptr;
    LayoutConstraint* taskPanelHeightConstraint = nullptr;
    QStringList clients;
    QStringList tasks;
    // Cells made by the add-client action; never shown.
    std::vector<std::unique_ptr<ClientCellView>> clientItems;
    // Row data of the task table: entry i describes task i of realmTasks (its height above all).
    std::vector<TaskRowData> taskItems;
    // The search-result table shows these very cells.
    std::vector<std::unique_ptr<TaskCellView>> searchTaskItems;
    // Cells of the file table (the table owns them).
    std::vector<QPointer<QWidget>> fileItems;
    std::optional<QUrl> selectedFileItem;
    // The chosen task and client, as cells of the controller's own: they stay valid when the
    // tables rebuild their rows, and the tables find the chosen rows again by id.
    std::shared_ptr<TaskCellView> selectedTaskItem;
    std::shared_ptr<ClientCellView> selectedClientItem;
    std::optional<store::Results<ClientItem>> realmClients;
    std::optional<store::Results<TaskItem>> realmTasks;
    store::NotificationToken notificationToken;
    store::NotificationToken notificationTokenForTask;
    QList<QUrl> filesList;
    bool showInvisibles = false;
    std::optional<int> clientEditingRow;
    std::optional<QString> clientEditingId;
    std::optional<int> tmpSelectedTaskRow;
    const double delayTime = 0.5;
    QTimer* memoTypingTimer = nullptr;
    std::optional<QString> destinationPathForWorkSpace;
    // Files collected when a drag leaves the file list (what fileUrlsForMoving() answers).
    QList<QUrl> fileUrlsForMoving_;
    bool isSearchResultAction = false;
    int sortType = 0;
    QTimer* dateTimer;
    QTimer* checkDeadlineTimer;
    std::optional<fb::User> fbUser;
    fb::Firestore* db = nullptr;
    bool isActiveAccount = false;

    // The folder shown in the browser; every assignment shows it.
    const std::optional<QUrl>& selectedFolder() const { return selectedFolder_; }
    void setSelectedFolder(const std::optional<QUrl>& folder);
    // The chosen entry of the working folder.
    const std::optional<QUrl>& selectedItem() const { return selectedItem_; }
    void setSelectedItem(const std::optional<QUrl>& item);

    // Where the sync login goes ("https://" + the sync host); tests point it at their server.
    QString syncAuthServerURL;

    // The moment the clock label shows; tests replace it.
    std::function<QDateTime()> currentDate = [] { return QDateTime::currentDateTime(); };

    // ---- Window construction -----------------------------------------------------------------
    void viewDidLoad();
    void setPanelBackground(QWidget* panel, double red, double green, double blue);

    // ---- Clock and deadline timers -----------------------------------------------------------
    void tick();
    void checkDeadline();
    void didBecomeActive();

    // ---- Live client and task lists ----------------------------------------------------------
    void loadClients();
    void loadTasks(const QString& clientId, int sortType);
    void clientsChanged(const store::CollectionChange& change);
    void tasksChanged(const store::CollectionChange& change);
    void refreshAllPanels();
    std::unique_ptr<TaskCellView> makeTaskRowCell(const TaskItem& task);

    // ---- Selection ---------------------------------------------------------------------------
    void tableViewSelectionDidChange(appkit::TableView& table);
    void selectSearchedTask(const QString& taskId, int row);
    // Action of the three filter tabs (also clicked in code by the client selection).
    void sortTabBtnIsClickedWithSender(CusTabButton* sender);

    // ---- Account session ---------------------------------------------------------------------
    void checkAuthState();
    void listenUserDocument();
    void handleUserDocument(const std::optional<fb::DocumentSnapshot>& snapshot,
                            const std::optional<fb::Error>& error, const fb::User& user);
    void loginRealm(const QString& username, const QString& password, bool registerUser);
    void handleRealmLoginResult(const std::shared_ptr<syncclient::SyncUser>& user,
                                const std::optional<syncclient::SyncError>& error);
    void saveRealmId(const QString& value);
    void signOut();
    void changeAccountStatus();

    // ---- Account dialogs ---------------------------------------------------------------------
    void showLoginDialog();
    void handleLoginDialogResponse(int answer, QLineEdit* emailField, QLineEdit* passwordField);
    void handleSignInResult(const std::optional<fb::User>& user,
                            const std::optional<fb::Error>& error);
    void handleVerificationMailResult(const std::optional<fb::Error>& error);
    void showLoginFailed();
    void showLoginSuccess();
    void showVerifyEmail();
    void showAccountInfo();
    void openWebAppLoginPage();
    // Answer 1000 logs "close"; any other runs `action`.
    static void runUnlessFirstButton(int answer, const std::function<void()>& action);
    // Answer 1000 logs `label`.
    static void logIfFirstButton(int answer, const QString& label);

    // ---- MainTaskVCDelegate ------------------------------------------------------------------
    void headerButtonClicked(qint64 id) override;
    void deleteKeyPressed() override;
    void returnKeyPressed() override;
    void moveDroppedFiles(const QList<QUrl>& fileUrls) override;
    void fileMoveDestinationSelected(const std::optional<QString>& folderUrl) override;
    void duplicationDestinationSelected(const QString& clientId) override;
    QList<QUrl> fileUrlsForMoving() override;

    // ---- Text delegates ----------------------------------------------------------------------
    void controlTextDidEndEditing(TextField* field) override;
    bool doCommand(TextField* field, EditCommand command) override;

    // ---- Four-table data source and delegate -------------------------------------------------
    int numberOfRows(appkit::TableView& table) override;
    int heightOfRow(appkit::TableView& table, int row) override;
    QWidget* viewForRow(appkit::TableView& table, int row) override;
    void tableDidReleaseRowView(appkit::TableView& table, QWidget* view) override;
    void tableSelectionDidChange(appkit::TableView& table) override;

    // ==== Controls of the window: dispatch, panel actions, text editing, commands, deadline ====
    // (MainTaskManagementVCDispatch/PanelActions/TextEditing/Commands/Deadline/Sheets.cpp)

    // Menus, the memo's typing, the date picker's action and the flush at quit; run once when
    // the window is built.
    void setupControlActions();

    // Panel button 10: empties the search field and hides the result panel.
    void animateSearchPanelHidden();

    // Panel actions.
    void animateNewClientPanel();
    void toggleNewClientPanel();
    void addNewClientIsClicked();
    void doneBtnClicked();
    void calendarIsClicked();
    void cancelDatepickerIsClicked();
    void animateDatePickerPanel(bool hidden, double opacity);
    void dateSelectedForNewTask();
    void addNewTaskIsClicked();
    void animateCalendarClosed();
    void calendarSetUpIsClicked();
    void animatePanelHeights(double calendarHeight, double panelHeight);
    void addClientIsClicked();
    void dotMenuIsClicked();
    void setDatepickerIsClicked();

    // Deadline of the selected task from the picker (panel button 1).
    void setDeadlineFromPicker();

    // Text editing: the memo's typing and its save, and the step after a new task.
    void textDidChange(QObject* sender);
    void saveMemo();
    void selectLastTask();
    // Writes a memo whose pause has not come yet to the task it was typed for.
    void flushPendingMemo();
    // Puts a task's memo on screen (after flushing the pending one); not counted as typing.
    void showMemoText(const QString& text);

    // Client and task commands of the context menus and the task table's keys.
    void deleteClientClicked(QObject* sender = nullptr);
    void editClientClicked(QObject* sender = nullptr);
    void deleteTaskClicked(QObject* sender = nullptr);
    void editTaskClicked(QObject* sender = nullptr);
    void performWithClickedRow(const QString& label, appkit::TableView* table,
                               const std::function<void(int)>& rowOperation);
    void performWithClickedTaskRow(const QString& label,
                                   const std::function<void(int)>& rowOperation);
    void confirmDeleteClient(int row);
    void beginEditingClient(int row);
    void confirmDeleteTask(int row);
    void beginEditingTask(int row);
    void deleteClientAtRow(int row);
    void deleteTaskAtRow(int row);
    // The sheets carry the record's id, not its row: the list may change while a sheet is open.
    void handleDeleteClientResponse(int response, const QString& clientId);
    void handleDeleteAlertResponse(int response, const QString& taskId);
    void deleteClientWithId(const QString& clientId);
    void deleteTaskWithId(const QString& taskId);
    // The open-task counter and its deadline colour of the client, on the kept cell and on the
    // client's row when it is on screen.
    void refreshClientCounter(const QString& clientId, bool withCount = true);

    // Search, duplication and the blank-file sheet (MainTaskManagementVCSheets.cpp).
    void searchTasks(const QString& keyword);
    // The task menu's duplicate action: remembers the task, opens the sheet.
    void duplicateTaskClicked(int row);
    // Panel button 11.
    void showBlankSelection();
    // Panel button 12.
    void closeBlankSelection();

    // The context menus of the client and task tables.
    QMenu* clientRowMenu = nullptr;
    QMenu* taskRowMenu = nullptr;
    // The task the pending memo was typed for (empty when none is pending).
    QString memoTaskId;
    // ==== end of the controls block ===========================================================

protected:
    void showEvent(QShowEvent* event) override;

private:
    void viewDidAppear();
    void connectOutlets();

    // Builders of the window, in the order the view's loading runs them.
    void setupClientListPanel();
    void setupAddClientButton();
    void setupRefreshButton();
    void setupClockLabel();
    void setupNewClientPanel();
    void setupNewTaskField();
    void setupClientTable();
    void setupMainHeader();
    void setupSearchField();
    void setupSortTabs();
    void setupTaskDetailPanel();
    void setupTaskTable();
    void setupTaskHeader();
    void setupMemoView();
    void setupWorkspaceHeader();
    void setupWorkspaceTable();
    void setupDatePickerPanel();
    void setupSearchResultPanel();

    // The browser's side of an assignment to selectedFolder / selectedItem.
    void showFolder();
    void updateSelectedFileInfo();

    // Shared steps of the panel resets.
    void clearTaskDetail();
    void clearWorkingFolderPanel();
    void dimNoteView();
    void showTabAsChosen(CusTabButton* chosen);
    // Ends the task list: no result, no observation, no row data, an empty table.
    void clearTaskList();
    // The sign-in client of the configured services, or null.
    fb::Auth* firebaseAuth() const;
    void finishSignOut();
    void ensureSignedInUserRestored(const std::function<void()>& then);

    void fillClientRowCell(ClientCellView& cell, const ClientItem& client);
    static void applyChange(appkit::TableView& table, const store::CollectionChange& change,
                            const std::function<void(int)>& afterRowReload = {});
    void updateTaskItems(const store::CollectionChange& change);

    std::unique_ptr<Ui::MainTaskManagementVC> ui_;
    bool viewLoaded_ = false;
    std::optional<QUrl> selectedFolder_;
    std::optional<QUrl> selectedItem_;
    // The one user-document listener (a new one replaces it; sign-out ends it).
    fb::ListenerRegistration userDocumentListener_;
    bool signedInUserRestored_ = false;
};
