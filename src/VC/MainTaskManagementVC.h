#pragma once

#include "Account/AccountSession.h"
#include "Browser/Browser.h"
#include "Realm/ClientItem.h"
#include "Realm/RealmModels.h"
#include "Realm/TaskItem.h"
#include "VC/TaskRowData.h"
#include "Views/ClientCellView.h"
#include "Views/DesktopControls.h"
#include "Views/MainTaskVCDelegate.h"
#include "Views/TaskCellView.h"

#include <appkit/TableDataSource.h>
#include <appkit/TableDelegate.h>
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
class FileCellView;
class QLineEdit;
class QMenu;
class QMimeData;
class QSplitter;
class QTimer;
class SelectDestinationForDuplicationVC;
class TaskTableView;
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
// window (lists, selection, browser, timers) and owns the account session, which holds the
// account's; the records live in the user's database and are changed through the data-access
// functions.
//
// The interface file gives the panels, the four tables and a few fields; the rest is built in
// code when the view loads. Every showing of the view checks the signed-in user.
class MainTaskManagementVC : public QWidget,
                             public MainTaskVCDelegate,
                             public TextFieldDelegate,
                             public BrowserHost,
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

    // The working-folder browser: the folder shown, its entries, the drop destination and the
    // files of a drag out of the list.
    Browser& browser() { return *browser_; }
    // The folder shown in the browser; every assignment shows it.
    const std::optional<QUrl>& selectedFolder() const { return browser_->selectedFolder(); }
    void setSelectedFolder(const std::optional<QUrl>& folder);
    // The chosen entry of the working folder.
    const std::optional<QUrl>& selectedItem() const { return browser_->selectedItem(); }
    void setSelectedItem(const std::optional<QUrl>& item);
    // The shown folder's entries, row by row.
    const QList<QUrl>& filesList() const { return browser_->filesList(); }

    // ---- Window construction -----------------------------------------------------------------
    void viewDidLoad();
    void setPanelBackground(QWidget* panel, double red, double green, double blue);

    // ---- Clock and deadline timers -----------------------------------------------------------
    void tick();
    void checkDeadline();
    void didBecomeActive();

    // ---- Live client and task lists ----------------------------------------------------------
    void loadClients();
    void loadTasks(const QString& clientId, SortType sortType);
    void clientsChanged(const store::CollectionChange& change);
    void tasksChanged(const store::CollectionChange& change);
    void refreshAllPanels();
    // While the database is being restored after damage, the lists say so (an empty list is no
    // answer yet) and the user is told once; shown again as the sync layer announces that a
    // restore began or ended.
    void showRestoringState();
    // At the end of a restore: the user is told how many changes recovered from the damaged data
    // could not be applied.
    void tellAboutUnrecoveredChanges(qsizetype count);
    // The cell of a task-list row: the shared task cell, renamed in place, coloured by its
    // deadline while open.
    std::unique_ptr<TaskCellView> makeTaskRowCell(const TaskItem& task);
    // The cell of a task as both the task list and the search results show it.
    static std::unique_ptr<TaskCellView> makeTaskCell(const TaskItem& task);
    // Adds a row to the search-result table; the table's viewport owns the cell.
    TaskCellView* addSearchTaskItem(std::unique_ptr<TaskCellView> cell);

    // ---- Selection ---------------------------------------------------------------------------
    void tableViewSelectionDidChange(appkit::TableView& table);
    void selectSearchedTask(const QString& taskId, int row);
    // Action of the three filter tabs (also clicked in code by the client selection).
    void sortTabBtnIsClickedWithSender(CusTabButton* sender);

    // ---- Account session (the AccountSession does the work) ---------------------------------
    // The controller's account operations; each hands over to the session, whose own steps
    // (the document listener, the sync login and its completion) call the session directly.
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

    // ---- Working-folder browser (MainTaskManagementVCBrowser.cpp) ------------------------------
    void refreshCurrentFolder();
    // Double-click on a file row: a folder is entered, a file opened.
    void tableViewDoubleClicked(int row);
    void showWorkingFolderError();
    void showDropboxHelp(int answer);
    // The folder button: a folder panel whose choice becomes the task's working folder.
    void selectFolderClicked();
    void workingFolderChosen(const QUrl& folder);
    // The pin button of a folder row (its row in the sender's "accessibilityIdentifier").
    void setAsWorkspaceIsClickedWithSender(QObject* sender);
    FileCellView* makeFileCell(int row);
    // The row menu's actions on the clicked row.
    void deleteFileClicked();
    void confirmDeleteFile(int row);
    void duplicateFileClicked();
    void duplicateFileAtRow(int row);
    void makeDirectory(const QString& name);
    // The end of editing a file row's name field ("file_title"): renames that row's entry.
    void fileTitleDidEndEditing(TextField* field);
    // The browser's header buttons.
    void selectFilesForImporting();
    void importFilesChosen(const QList<QUrl>& urls);
    void moveUpClicked();
    void openWithFinderIsClicked();
    void makeDirectoryClicked();
    void newDirectoryNameChosen(const QString& name);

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
    void tableRowDoubleClicked(appkit::TableView& table, int row) override;
    void draggingSessionWillBegin(appkit::TableView& table, const QList<int>& rows) override;
    void draggingSessionEnded(appkit::TableView& table, Qt::DropAction operation) override;

    // ---- Row reordering, search, task duplication and the blank-file sheet -------------------
    // (MainTaskManagementVCReorder.cpp, MainTaskManagementVCSheets.cpp)
    // Client and task rows are dragged under the program's own type, naming the table and the
    // records; a drop between two rows of the same table moves the records there.
    bool writeRows(appkit::TableView& table, const QList<int>& rows, QMimeData& data) override;
    Qt::DropAction validateDrop(appkit::TableView& table, const QMimeData& data, int row,
                                appkit::DropPosition position) override;
    bool acceptDrop(appkit::TableView& table, const QMimeData& data, int row,
                    appkit::DropPosition position) override;
    // Lists every task of every client whose title or memo holds `keyword`, ignoring case, in
    // the search-result panel. An empty keyword changes nothing.
    void searchTasks(const QString& keyword);
    void animateSearchPanelShown();
    // The task menu's duplicate action: remembers the task at `row` of the task list (by id)
    // and opens the destination sheet; a row outside the list opens nothing.
    void duplicateTaskClicked(int row);
    // Panel buttons 11 and 12: the blank-file sheet, window-modal on the main window.
    void showBlankSelection();
    void closeBlankSelection();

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
    // The file table's row menu, drops and drags (MainTaskManagementVCBrowser.cpp).
    void setupFileTable();
    void setupDatePickerPanel();
    void setupSearchResultPanel();

    // The browser's side of an assignment to selectedFolder / selectedItem.
    void showFolder();
    void updateSelectedFileInfo();
    // The file rows learn which of them is selected (a click on its name renames it).
    void markSelectedFileRow();

    // Shared steps of the panel resets.
    void clearTaskDetail();
    void clearWorkingFolderPanel();
    void dimNoteView();
    // The task the detail shows is gone (deleted here or elsewhere): nothing of it stays on
    // screen, and the memo takes no typing that could not be stored.
    void clearShownTask();
    // The same, when the shown task is no longer in the database.
    void clearShownTaskIfGone();
    void showTabAsChosen(CusTabButton* chosen);
    // Ends the task list: no result, no observation, no row data, an empty table.
    void clearTaskList();
    // Reloads the task table with the list it shows (not another client's or tab's): the chosen
    // task's row stays selected, so the keys act on the row drawn as chosen.
    void reloadTaskTable();
    // The row of the task list that shows the task, or -1.
    int taskRowOf(const QString& taskId) const;
    // The sign-in client of the configured services, or null.
    fb::Auth* firebaseAuth() const;
    // Every sign-in and sign-out: no client or task is chosen any more.
    void resetSelection();
    // The window's side of the session: what it shows after a sign-in and after a sign-out.
    void accountSignedIn();
    void accountSignedOut();

    // A rename typed into a row of the client or task list, carried over a rebuild of that
    // list's rows: the rebuild drops the row's cell, and the edit must neither end nor store what
    // is typed so far.
    struct RowEdit {
        QString recordId;
        QString text;
        int anchor = 0;
        int position = 0;
    };
    // Ends the rename under way in `table`, if any, without storing it.
    std::optional<RowEdit> takeRowEdit(appkit::TableView& table);
    // Opens the rename again on the row that shows the record now, as it was; nothing when the
    // record is no longer listed.
    void resumeRowEdit(appkit::TableView& table, const RowEdit& edit);
    // Runs `rebuild` on the rows of `table` with the rename under way carried over it.
    void keepingRowEdit(appkit::TableView* table, const std::function<void()>& rebuild);
    // The row of the client list that shows the client, or -1.
    int clientRowOf(const QString& clientId) const;

    void fillClientRowCell(ClientCellView& cell, const ClientItem& client);
    static void applyChange(appkit::TableView& table, const store::CollectionChange& change,
                            const std::function<void(int)>& afterRowReload = {});
    void updateTaskItems(const store::CollectionChange& change);

    // Drags and drops of the file table (files in and out, rows onto folder rows).
    bool fileTableWriteRows(const QList<int>& rows, QMimeData& data);
    Qt::DropAction fileTableValidateDrop(const QMimeData& data, int row,
                                         appkit::DropPosition position);
    bool fileTableAcceptDrop(const QMimeData& data, int row, appkit::DropPosition position);

    // BrowserHost
    QWidget* sheetWindow() override;
    void fileListChanged() override;
    void showFolderHeader(const QString& title, bool parentEnabled) override;
    std::optional<QString> selectedTaskId() override;
    QString selectedTaskFolder() override;
    void selectedTaskFolderStored(const QString& folder, bool chosenWithButton) override;

    // Its tests reach the state below through a fixture of their own.
    friend class VcFixture;

    // ---- Window: outlets and controls ----------------------------------------------------
    // Every widget here belongs to the view tree (Qt parent ownership): the outlets of the
    // interface file are weak pointers that follow it, the controls made in code are fixed
    // pointers to children of this view.
    std::unique_ptr<Ui::MainTaskManagementVC> ui_;
    bool viewLoaded_ = false;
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
    QPointer<CusNoteTextField> noteTextView;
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
    // Owned by the layout of the view they constrain.
    LayoutConstraint* calHeightConstraint = nullptr;
    LayoutConstraint* taskPanelHeightConstraint = nullptr;

    // ---- Lists ---------------------------------------------------------------------------
    QStringList clients;
    QStringList tasks;
    // Cells made by the add-client action; never shown, so never parented.
    std::vector<std::unique_ptr<ClientCellView>> clientItems;
    // Row data of the task table: entry i describes task i of realmTasks (its height above all).
    std::vector<TaskRowData> taskItems;
    // The search-result table shows these very cells; its viewport owns them.
    std::vector<QPointer<TaskCellView>> searchTaskItems;
    std::optional<store::Results<ClientItem>> realmClients;
    std::optional<store::Results<TaskItem>> realmTasks;
    store::NotificationToken notificationToken;
    store::NotificationToken notificationTokenForTask;
    // Whether the user was told that the database is being restored after damage (once per
    // restore), and the sync layer's announcements of restores.
    bool toldAboutRestore_ = false;
    bool reloadingForRestore_ = false;
    syncclient::RestoreObservation restoreWatch_;
    // Never read: the filter travels as an argument of loadTasks.
    SortType sortType = SortType::allTasks;

    // ---- Selection -----------------------------------------------------------------------
    // The chosen task and client, as cells of the controller's own (no parent): they stay valid
    // when the tables rebuild their rows, and the tables find the chosen rows again by id.
    std::shared_ptr<TaskCellView> selectedTaskItem;
    std::shared_ptr<ClientCellView> selectedClientItem;
    std::optional<int> clientEditingRow;
    std::optional<QString> clientEditingId;
    // The task the open destination sheet copies: the row clicked, and the task's id, which the
    // copy follows should the list change while the sheet is open.
    std::optional<int> tmpSelectedTaskRow;
    std::optional<QString> tmpSelectedTaskId;
    bool isSearchResultAction = false;

    // ---- Browser -------------------------------------------------------------------------
    // The shown folder, its entries, the drop destination and the files of a drag out.
    std::unique_ptr<Browser> browser_;

    // ---- Account -------------------------------------------------------------------------
    // The session holds the account's state; the window reads it through the session.
    AccountSession accountSession_;
    const std::optional<fb::User>& fbUser() const { return accountSession_.user(); }
    fb::Firestore* db() const { return accountSession_.firestore(); }
    bool isActiveAccount() const { return accountSession_.isActiveAccount(); }

    // ---- Timers --------------------------------------------------------------------------
    const double delayTime = 0.5;
    // Children of this view.
    QTimer* memoTypingTimer = nullptr;
    QTimer* dateTimer;
    QTimer* checkDeadlineTimer;
    // The moment the clock label shows; tests replace it.
    std::function<QDateTime()> currentDate = [] { return QDateTime::currentDateTime(); };

    // ---- Controls ------------------------------------------------------------------------
    // The context menus of the client and task tables.
    QMenu* clientRowMenu = nullptr;
    QMenu* taskRowMenu = nullptr;
    // The task the pending memo was typed for (empty when none is pending).
    QString memoTaskId;
};
