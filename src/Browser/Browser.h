#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

class QMimeData;
class QWidget;

// What the browser needs from the window it lives in.
class BrowserHost {
public:
    virtual ~BrowserHost() = default;

    // The window that sheets begin on; null while the view is in none.
    virtual QWidget* sheetWindow() = 0;
    // The list was read again (or emptied): the file table shows it from its first row.
    virtual void fileListChanged() = 0;
    // The header: the shown folder's title and whether the parent-folder button works.
    virtual void showFolderHeader(const QString& title, bool parentEnabled) = 0;
    // The chosen task's id, none while no task is chosen.
    virtual std::optional<QString> selectedTaskId() = 0;
    // The chosen task's stored working folder (its URL string, empty for none).
    virtual QString selectedTaskFolder() = 0;
    // The chosen task's folder was stored; chosenWithButton: through the folder button.
    virtual void selectedTaskFolderStored(const QString& folder, bool chosenWithButton) = 0;

protected:
    BrowserHost() = default;
    BrowserHost(const BrowserHost&) = default;
    BrowserHost& operator=(const BrowserHost&) = default;
};

// The working-folder browser: the folder shown, its entries, and what the user does with them
// (enter, open, bind to the task, delete, duplicate, rename, make folders, move files in). The
// file system is reached only through the browserfs functions; the window through its host.
//
// Places are file URLs whose folders end in "/" (what the task stores and the rows compare); the
// file system gets their local paths.
class Browser {
public:
    explicit Browser(BrowserHost& host);

    // ---- State -------------------------------------------------------------------------------
    const std::optional<QUrl>& selectedFolder() const { return selectedFolder_; }
    // Shows `folder` (none: the no-folder state); every assignment reads the folder again.
    void setSelectedFolder(const std::optional<QUrl>& folder);
    const std::optional<QUrl>& selectedItem() const { return selectedItem_; }
    void setSelectedItem(const std::optional<QUrl>& item) { selectedItem_ = item; }
    // The shown folder's entries, newest first; a folder's URL ends in "/".
    const QList<QUrl>& filesList() const { return filesList_; }
    // The row cells made for the list (the table owns them).
    std::vector<QPointer<QWidget>> fileItems;
    bool showInvisibles = false;
    // The folder row (its URL string) that the current drop or drag ended on.
    std::optional<QString> destinationPathForWorkSpace;
    // Entries being dragged out of the list right now.
    QList<QUrl> fileUrlsForMoving;

    // Empties the list and shows no folder, with the "SelectWorkingFolder" title.
    void clear();

    // ---- Listing and navigation --------------------------------------------------------------
    // Reads the shown folder again after the browser changed its contents.
    void refreshCurrentFolder();
    // The entry at `row`, none outside the list.
    std::optional<QUrl> entryAt(int row) const;
    static bool isFolderUrl(const QUrl& url);
    // A double-click: a folder row is entered, a file row opened with its application.
    void openEntryAtRow(int row);
    // The parent folder is shown; nothing at the root.
    void moveUp();
    // The shown folder opens in the desktop's file manager.
    void openInFileManager();

    // ---- The working-folder error --------------------------------------------------------------
    void showWorkingFolderError();
    void showDropboxHelp(int answer);
    // The help page on connecting the working folder to Dropbox, in the given localisation.
    static QUrl dropboxHelpPage(const QString& localization);

    // ---- Binding to the task -----------------------------------------------------------------
    // The folder chosen with the folder button: shown, and stored as the task's folder.
    void workingFolderChosen(const QUrl& folder);
    // Whether the entry is the chosen task's working folder (after the Dropbox mapping).
    bool isWorkingFolder(const QUrl& entry);
    // The pin of a folder row: makes it the task's folder, or detaches it when it is.
    void setAsWorkspace(int row);

    // ---- File operations ---------------------------------------------------------------------
    // Asks before deleting; the sheet carries the entry, not its row.
    void confirmDeleteFile(int row);
    void handleDeleteAlertResponse(int answer, const QUrl& entry);
    void deleteEntry(const QUrl& entry);
    void duplicateFileAtRow(int row);
    // A folder of that name ("New folder" when empty) in the shown folder.
    void makeDirectory(const QString& name);
    // Renames `entry` to the typed name, taken literally; on failure the failed-rename alert.
    // Returns the entry's new URL, none when nothing was renamed.
    std::optional<QUrl> renameEntry(const QUrl& entry, const QString& typedName);

    // ---- Moving files in ---------------------------------------------------------------------
    void fileMoveDestinationSelected(const std::optional<QString>& folderUrl);
    void moveDroppedFiles(const QList<QUrl>& urls);
    // Moves one item into a folder; a taken name asks in a sheet. True when the list needs
    // reading again (something was moved now).
    bool moveDroppedFile(const QUrl& source, const QUrl& destination);
    void resolveMoveConflict(int answer, const QString& sourcePath, const QString& copyPath,
                             const QString& targetPath);
    // Files chosen for importing, moved into the shown folder.
    void importFilesChosen(const QList<QUrl>& urls);

    // ---- Drags -------------------------------------------------------------------------------
    // The private type of rows dragged out of the list (beside text/uri-list).
    static QString rowDragType();
    // The local file URLs a drop carries: only when every dropped object is one.
    static QList<QUrl> droppedFileUrls(const QMimeData& data);
    bool writeRows(const QList<int>& rows, QMimeData& data) const;
    void draggingSessionWillBegin(const QList<int>& rows);
    // The drag of rows ended; `accepted`: a folder row of this list took the drop.
    void draggingSessionEnded(bool accepted);
    // A drop over the list: onto `row` (a folder row) or, with row -1, into the shown folder.
    bool canDrop(const QMimeData& data, int row) const;
    bool acceptDrop(const QMimeData& data, int row);

private:
    void showFolder();
    std::optional<QList<QUrl>> listFolderContents(const QUrl& folder);
    // Reads the shown folder into the list; false when reading failed and the error sheet has
    // put the browser in the no-folder state.
    bool readShownFolder();
    void resetToNoFolder();
    bool storeTaskFolder(const QString& folder);
    void movedSomething();

    BrowserHost& host_;
    std::optional<QUrl> selectedFolder_;
    std::optional<QUrl> selectedItem_;
    QList<QUrl> filesList_;
    // While a drop moves several items, the list is read once at its end.
    int batchDepth_ = 0;
    bool batchMoved_ = false;
};
