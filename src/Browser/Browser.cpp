/*
 * Implements the working-folder browser: it lists the shown folder into a list of entry URLs,
 * opens or enters rows, binds a folder to the chosen task, and deletes, duplicates, renames, makes
 * and moves items through the browserfs functions. Every change of the shown folder goes through
 * setSelectedFolder, which reads the folder again; a failed read shows the error sheet, which
 * empties the browser and clears the shown folder. Sheets take their answers through callbacks
 * that hold copies of the URLs or paths they act on, so the list may be read again while a sheet
 * is open. Moves from one drop or import are grouped by MoveBatch, so the list is read again and a
 * sound played once, after the last move. A drag of the list's own rows onto one of its folder
 * rows records the target row in destinationPathForWorkSpace, and draggingSessionEnded then
 * performs the move.
 */
#include "Browser/Browser.h"

#include "Browser/DropboxRelativeFolder.h"
#include "Browser/FileOperations.h"
#include "Browser/FileUrls.h"
#include "Browser/FolderListing.h"
#include "Realm/ConsoleLog.h"
#include "Realm/RealmModels.h"

#include <appkit/Alert.h>
#include <appkit/Localization.h>
#include <appkit/Sounds.h>
#include <appkit/Workspace.h>

#include <QMimeData>
#include <QStringList>

#include <functional>
#include <utility>

using browserfs::FileErrorKind;
using browserfs::MoveOutcome;

namespace {

// The closing character that marks a folder URL and names the file-system root.
const QChar slash = QLatin1Char('/');

// The local path of a browser URL; none for a URL that is not a local file.
std::optional<QString> plainPath(const QUrl& url) {
    // The fully encoded form goes to browserfs, so bytes that are not UTF-8 reach it as percent
    // escapes rather than as already-decoded text.
    auto path = browserfs::localPathFromUrlString(url.toString(QUrl::FullyEncoded));
    if (!path)
        return std::nullopt;
    return std::move(path).value();
}

// With isFolder true the URL is built as a folder URL, so isFolderUrl holds for it; StrictMode
// parsing leaves it invalid rather than repaired when the string is malformed.
QUrl urlOf(const QString& path, bool isFolder) {
    return QUrl(browserfs::fileUrlString(path, isFolder), QUrl::StrictMode);
}

// Whether two URLs name the same local place, whatever their encoding or closing "/".
bool samePlace(const QUrl& a, const QUrl& b) {
    // Only a local first URL can match: when pathA is none the result is false, even if the second
    // URL is not local either.
    const std::optional<QString> pathA = plainPath(a);
    return pathA && pathA == plainPath(b);
}

// The application-modal alert of a name that cannot be one entry name (a refused rename or new
// folder); nothing is made or renamed.
void showNameRefused() {
    appkit::Alert alert;
    alert.setMessageText(QStringLiteral("The file name is not correct."));
    alert.setInformativeText(
        QStringLiteral("Please make sure that your new file name. This file name already "
                       "exists in this folder. Please use another one."));
    (void)alert.runModal();
}

// Logs whether the item is there (a folder, when `folder`) before it is opened; true when it is.
bool reportPresence(const QString& path, bool folder = false) {
    // Three outcomes: present with the wrong kind (a file where a folder was asked for) logs "not
    // exist file" and returns false; present otherwise returns true; a failed lookup returns
    // false.
    const browserfs::FileResult<browserfs::ItemKind> kind = browserfs::itemKind(path);
    if (kind && folder && kind.value() != browserfs::ItemKind::folder) {
        logLine(QStringLiteral("not exist file"));
        return false;
    }
    if (kind) {
        logLine(QStringLiteral("exist file"));
        return true;
    }
    // A missing item logs the same words as a wrong kind; any other failure logs the error's own
    // text.
    logLine(kind.is(FileErrorKind::notFound) ? QStringLiteral("not exist file")
                                             : kind.error().text);
    return false;
}

} // namespace

// The host is held by reference, so it must outlive the browser.
Browser::Browser(BrowserHost& host) : host_(host) {}

// ---- Listing and navigation -------------------------------------------------------------------

void Browser::setSelectedFolder(const std::optional<QUrl>& folder) {
    // The assignment comes first because showFolder reads selectedFolder_; when the read fails,
    // selectedFolder_ is none again once this returns.
    selectedFolder_ = folder;
    showFolder();
}

bool Browser::isFolderUrl(const QUrl& url) {
    return url.path().endsWith(slash);
}

std::optional<QUrl> Browser::entryAt(int row) const {
    // For a list of three entries, rows 0 to 2 give entries, while -1 and 3 give none.
    if (row < 0 || row >= filesList_.size())
        return std::nullopt;
    return filesList_.at(row);
}

void Browser::showFolder() {
    // With no folder, the header gets an empty title and its parent-folder button is disabled.
    if (!selectedFolder_) {
        host_.showFolderHeader(QString(), false);
        return;
    }
    // Copied before reading, because a failed read resets selectedFolder_ through the error sheet.
    const QUrl folder = *selectedFolder_;
    if (!readShownFolder())
        return;
    logLine(QStringLiteral("file-count: %1").arg(filesList_.size()));
    // The selection belonged to the list just replaced, so it is dropped before the host redraws.
    selectedItem_.reset();
    host_.fileListChanged();
    const std::optional<QString> path = plainPath(folder);
    // The title is the readable form of the folder's last path component; a folder URL that is not
    // local gets an empty title.
    host_.showFolderHeader(path ? browserfs::displayName(browserfs::fileNameOf(*path)) : QString(),
                           true);
}

std::optional<QList<QUrl>> Browser::listFolderContents(const QUrl& folder) {
    const std::optional<QString> path = plainPath(folder);
    logLine(QStringLiteral("let contentsOf"));
    logLine(path.value_or(folder.toString()));
    // A folder that is not local becomes an invalidName error, so it takes the same logging and
    // error-sheet path as a failed read.
    auto listed =
        path ? browserfs::listFolder(*path, showInvisibles)
             : browserfs::FileResult<std::vector<browserfs::FolderEntry>>(browserfs::FileError{
                   FileErrorKind::invalidName, QStringLiteral("Not a local folder.")});
    if (!listed) {
        logLine(listed.error().text);
        showWorkingFolderError();
        return std::nullopt;
    }
    // The names read, their URLs, each entry's date, then the URLs newest first; one directory
    // read serves all of it.
    QStringList names;
    QStringList urlTexts;
    names.reserve(static_cast<qsizetype>(listed.value().size()));
    urlTexts.reserve(static_cast<qsizetype>(listed.value().size()));
    for (const browserfs::FolderEntry& entry : listed.value()) {
        // Names are quoted only for the log line; the URLs are built from each entry's own
        // urlString.
        names.append(QLatin1Char('"') + entry.name + QLatin1Char('"'));
        urlTexts.append(entry.urlString());
    }
    logLine(QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']'));
    logLine(QLatin1Char('[') + urlTexts.join(QStringLiteral(", ")) + QLatin1Char(']'));
    for (const browserfs::FolderEntry& entry : listed.value())
        logLine(entry.modified().toString(Qt::ISODateWithMs));
    QList<QUrl> urls;
    urls.reserve(static_cast<qsizetype>(urlTexts.size()));
    for (const QString& text : urlTexts) {
        logLine(text);
        // Each URL string is parsed strictly, so a malformed string gives an invalid URL in the
        // list rather than a repaired one.
        urls.append(QUrl(text, QUrl::StrictMode));
    }
    return urls;
}

bool Browser::readShownFolder() {
    // Requires selectedFolder_ to be set; the callers check it before reading.
    const std::optional<QList<QUrl>> listed = listFolderContents(*selectedFolder_);
    // A failed read with no sheet window leaves selectedFolder_ set; that case falls through,
    // shows an empty list and returns true.
    if (!listed && !selectedFolder_)
        return false; // the error sheet has put the browser in the no-folder state
    // The empty list covers the failed read that showed no sheet.
    filesList_ = listed.value_or(QList<QUrl>());
    return true;
}

void Browser::refreshCurrentFolder() {
    // Nothing is read while no folder is shown, or when the read failed and reset the browser.
    if (!selectedFolder_ || !readShownFolder())
        return;
    selectedItem_.reset();
    host_.fileListChanged();
}

void Browser::clear() {
    // Same state as after a failed read, but no error sheet is shown.
    resetToNoFolder();
}

void Browser::openEntryAtRow(int row) {
    const std::optional<QUrl> entry = entryAt(row);
    if (!entry)
        return;
    logLine(QStringLiteral("selecteditem: ") + entry->toString());
    if (isFolderUrl(*entry)) {
        // The row cells belong to the list about to be replaced, so they are dropped before the
        // new folder is read.
        fileItems.clear();
        setSelectedFolder(*entry);
        logLine(QStringLiteral("it is directory"));
        return;
    }
    logLine(QStringLiteral("it is file"));
    logLine(entry->toString(QUrl::FullyEncoded));
    const std::optional<QString> path = plainPath(*entry);
    if (!path)
        return;
    logLine(*path);
    // A file that has gone since the list was read is only logged; nothing is opened and the list
    // is not read again.
    if (!reportPresence(*path))
        return;
    // The entry's URL, not its path: it names the entry's bytes, also those that are not UTF-8.
    logLine(appkit::Workspace::shared().openFile(*entry) ? QStringLiteral("open with App")
                                                         : QStringLiteral("Error to open"));
}

void Browser::moveUp() {
    std::optional<QString> path;
    if (selectedFolder_) {
        path = plainPath(*selectedFolder_);
        // At the root, "/", the browser stays where it is; a folder URL that is not local leaves
        // path empty and falls through to the no-folder state.
        if (path == QString(slash))
            return;
    }
    logLine(QStringLiteral("go to prev folder"));
    // The old list's row cells are dropped before either branch reads or empties the list.
    fileItems.clear();
    if (!path) {
        setSelectedFolder(std::nullopt);
        return;
    }
    // The parent is built as a folder URL, so it ends in "/" like the other shown folders.
    setSelectedFolder(urlOf(browserfs::parentPath(*path), true));
}

void Browser::openInFileManager() {
    logLine(QStringLiteral("open with new window"));
    // Only a shown folder whose URL ends in "/" is opened; the no-folder state does nothing beyond
    // the first log line.
    if (!selectedFolder_ || !isFolderUrl(*selectedFolder_))
        return;
    logLine(QStringLiteral("it is directory"));
    logLine(selectedFolder_->toString(QUrl::FullyEncoded));
    const std::optional<QString> path = plainPath(*selectedFolder_);
    if (!path)
        return;
    logLine(*path);
    // Passing true asks for a folder: a file at that path is refused like a missing one.
    if (!reportPresence(*path, true))
        return;
    logLine(appkit::Workspace::shared().openFile(*selectedFolder_)
                ? QStringLiteral("open with App")
                : QStringLiteral("Error to open"));
}

// ---- The working-folder error ----------------------------------------------------------------

void Browser::showWorkingFolderError() {
    QWidget* window = host_.sheetWindow();
    // Without a window neither the sheet nor the reset happens, so the caller keeps its folder and
    // gets an empty list.
    if (!window)
        return;
    appkit::Alert alert;
    alert.setAlertStyle(appkit::AlertStyle::Informational);
    alert.setMessageText(appkit::localized("WorkingFolderError"));
    alert.setInformativeText(appkit::localized("WorkingFolderErrorInfo"));
    alert.addButton(appkit::localized("Done"));
    alert.addButton(appkit::localized("HowToConnectDropbox"));
    // The answer reaches showDropboxHelp on this browser once the user clicks; the first button is
    // "Done" and the second the help button, in the order added above.
    alert.beginSheetModalForWindow(window, [this](int answer) { showDropboxHelp(answer); });
    // The reset runs right after the sheet begins, not after its answer, so the browser is empty
    // while the sheet is shown.
    resetToNoFolder();
}

void Browser::resetToNoFolder() {
    selectedFolder_.reset();
    fileItems.clear();
    filesList_.clear();
    selectedItem_.reset();
    host_.fileListChanged();
    host_.showFolderHeader(appkit::localized("SelectWorkingFolder"), false);
}

QUrl Browser::dropboxHelpPage(const QString& localization) {
    // Only the exact code "ja" picks the first page; any other value, such as "ja-JP" or an empty
    // string, gets the second.
    return localization == QLatin1String("ja")
               ? QUrl(QStringLiteral("https://corvantis.example/ja/help/dropbox"))
               : QUrl(QStringLiteral("https://corvantis.example/help/dropbox"));
}

void Browser::showDropboxHelp(int answer) {
    // Answers beyond the two buttons are ignored.
    if (answer == appkit::AlertFirstButtonReturn) {
        logLine(QStringLiteral("just close"));
    } else if (answer == appkit::AlertSecondButtonReturn) {
        logLine(QStringLiteral("Dropbox"));
        const QString localization = appkit::preferredLocalization();
        logLine(localization);
        (void)appkit::Workspace::shared().openUrl(dropboxHelpPage(localization));
    }
}

// ---- Binding to the task ----------------------------------------------------------------------

bool Browser::storeTaskFolder(const QString& folder) {
    const std::optional<QString> taskId = host_.selectedTaskId();
    // Without a chosen task nothing is stored and the result is false; otherwise the result is
    // that of the store. An empty folder string is how setAsWorkspace detaches the task's folder.
    return taskId && updateTaskWorkSpaceUrl(*taskId, folder);
}

void Browser::workingFolderChosen(const QUrl& chosen) {
    const std::optional<QString> path = plainPath(chosen);
    if (!path)
        return;
    // Rebuilding the URL from its path makes it a folder URL ending in "/", the form the task
    // stores and the rows compare.
    setSelectedFolder(urlOf(*path, true));
    logLine(selectedFolder_ ? selectedFolder_->toString() : QStringLiteral("nil"));
    if (!selectedFolder_)
        return; // it could not be listed; the task keeps its folder
    const QString folder = selectedFolder_->toString(QUrl::FullyEncoded);
    if (!storeTaskFolder(folder))
        return;
    // true marks a folder chosen with the folder button, unlike the pin in setAsWorkspace.
    host_.selectedTaskFolderStored(folder, true);
    appkit::Sounds::shared().play(QStringLiteral("Tink"));
    logLine(QStringLiteral("success to update default url"));
}

bool Browser::isWorkingFolder(const QUrl& entry) {
    const QString stored = host_.selectedTaskFolder();
    // A task with no stored folder matches no row.
    if (stored.isEmpty())
        return false;
    const std::optional<QUrl> mapped = dropboxRelativeFolder(stored);
    // When the stored string has no Dropbox-relative mapping, it is parsed as a URL as it stands.
    return samePlace(entry, mapped.value_or(QUrl(stored)));
}

void Browser::setAsWorkspace(int row) {
    logLine(QStringLiteral("set as workspace"));
    logLine(QString::number(row));
    const std::optional<QUrl> entry = entryAt(row);
    // Needs a chosen task and a folder row; file rows and rows outside the list do nothing.
    if (!host_.selectedTaskId() || !entry || !isFolderUrl(*entry))
        return;
    const QString rowString = entry->toString(QUrl::FullyEncoded);
    logLine(host_.selectedTaskFolder());
    logLine(rowString);
    // The pin toggles: a row that already is the task's folder is detached, which stores an empty
    // folder and plays no sound.
    if (isWorkingFolder(*entry)) {
        logLine(QStringLiteral("deatach"));
        if (!storeTaskFolder(QString())) {
            logLine(QStringLiteral("failed to update url"));
            return;
        }
        host_.selectedTaskFolderStored(QString(), false);
        logLine(QStringLiteral("success to update url"));
        return;
    }
    logLine(QStringLiteral("set new workspace"));
    // Any other folder row replaces the task's folder with the row's fully encoded URL string.
    if (!storeTaskFolder(rowString)) {
        logLine(QStringLiteral("failed to update url"));
        return;
    }
    host_.selectedTaskFolderStored(rowString, false);
    appkit::Sounds::shared().play(QStringLiteral("Tink"));
    logLine(QStringLiteral("success to update url"));
}

// ---- File operations --------------------------------------------------------------------------

void Browser::confirmDeleteFile(int row) {
    const std::optional<QUrl> entry = entryAt(row);
    if (!entry)
        return;
    const std::optional<QString> path = plainPath(*entry);
    QWidget* window = host_.sheetWindow();
    // A non-local entry or a missing window asks nothing and deletes nothing.
    if (!path || !window)
        return;
    appkit::Alert alert;
    alert.setAlertStyle(appkit::AlertStyle::Informational);
    alert.setMessageText(appkit::localized("DeleteTitle"));
    alert.setInformativeText(
        appkit::localized("DeleteInfo").arg(browserfs::displayName(browserfs::fileNameOf(*path))));
    // Button order matters: handleDeleteAlertResponse treats the first button as delete and the
    // second as cancel.
    alert.addButton(appkit::localized("Delete"));
    alert.addButton(appkit::localized("Cancel"));
    // The entry itself travels with the sheet: the list may be read again while it is open.
    const QUrl named = *entry;
    alert.beginSheetModalForWindow(
        window, [this, named](int answer) { handleDeleteAlertResponse(answer, named); });
}

void Browser::handleDeleteAlertResponse(int answer, const QUrl& entry) {
    // Any answer besides the two buttons leaves the entry in place.
    if (answer == appkit::AlertSecondButtonReturn) {
        logLine(QStringLiteral("cancel"));
    } else if (answer == appkit::AlertFirstButtonReturn) {
        logLine(QStringLiteral("delete"));
        deleteEntry(entry);
    }
}

void Browser::deleteEntry(const QUrl& entry) {
    // The entry comes from the sheet, not from a row, so it is still the one that was asked about
    // even after the list was read again.
    const std::optional<QString> path = plainPath(entry);
    if (!path)
        return;
    const browserfs::FileResult<void> removed = browserfs::removeItem(*path);
    if (!removed) {
        logLine(removed.error().text);
        // Other failures are only logged; the list stays as it was.
        if (removed.is(FileErrorKind::notFound))
            refreshCurrentFolder(); // show that it is gone
        return;
    }
    logLine(QStringLiteral("delete item"));
    // The list is read again after a delete; the row is not removed in place.
    appkit::Sounds::shared().play(QStringLiteral("Purr"));
    refreshCurrentFolder();
}

void Browser::duplicateFileAtRow(int row) {
    const std::optional<QUrl> entry = entryAt(row);
    const std::optional<QString> path = entry ? plainPath(*entry) : std::nullopt;
    if (!path)
        return;
    const QString name = browserfs::fileNameOf(*path);
    const QString extension = browserfs::pathExtension(name);
    // The base name is derived for logging only: for "report.txt" with extension "txt", left(10 -
    // 3 - 1) keeps "report", the extra 1 dropping the dot.
    if (!extension.isEmpty()) {
        logLine(name.left(name.size() - extension.size() - 1));
        logLine(browserfs::copyName(name));
    }
    // browserfs chooses the copy's name and returns its path; a failure is only logged and the
    // list is not read again.
    const browserfs::FileResult<QString> copied = browserfs::duplicateItem(*path);
    if (!copied) {
        logLine(copied.error().text);
        return;
    }
    logLine(copied.value());
    logLine(QStringLiteral("duplicate is success!!"));
    refreshCurrentFolder();
}

void Browser::makeDirectory(const QString& name) {
    logLine(QStringLiteral("make directory"));
    // With no folder shown, or one that is not local, nothing is made.
    const std::optional<QString> folder =
        selectedFolder_ ? plainPath(*selectedFolder_) : std::nullopt;
    if (!folder)
        return;
    const browserfs::FileResult<QString> made = browserfs::makeFolder(*folder, name);
    if (!made) {
        logLine(made.error().text);
        // Only a refused name shows the alert; other failures are only logged.
        if (made.is(FileErrorKind::invalidName))
            showNameRefused();
        return;
    }
    logLine(QStringLiteral("new folder has been created!"));
    refreshCurrentFolder();
}

std::optional<QUrl> Browser::renameEntry(const QUrl& entry, const QString& typedName) {
    logLine(QStringLiteral("it is new file name"));
    logLine(typedName);
    logLine(entry.toString(QUrl::FullyEncoded));
    const std::optional<QString> path = plainPath(entry);
    if (!path)
        return std::nullopt;
    // The field shows the readable form of the name; unchanged, it renames nothing.
    if (typedName == browserfs::displayName(browserfs::fileNameOf(*path)))
        return std::nullopt;
    // The typed name is passed as it stands; any failure of the rename, whatever its kind, shows
    // the refused-name alert.
    const browserfs::FileResult<QString> renamed = browserfs::renameItem(*path, typedName);
    if (!renamed) {
        logLine(renamed.error().text);
        showNameRefused();
        return std::nullopt;
    }
    logLine(QStringLiteral("filename is updated"));
    // The new URL keeps the old entry's folder or file form, so a renamed folder still ends in
    // "/".
    const QUrl renamedUrl = urlOf(renamed.value(), isFolderUrl(entry));
    // The entry is replaced in place without reading the folder again; an entry no longer in the
    // list leaves the list unchanged.
    const qsizetype row = filesList_.indexOf(entry);
    if (row >= 0)
        filesList_[row] = renamedUrl;
    return renamedUrl;
}

// ---- Moving files in --------------------------------------------------------------------------

void Browser::fileMoveDestinationSelected(const std::optional<QString>& folderUrl) {
    logLine(QStringLiteral("move file inside"));
    destinationPathForWorkSpace = folderUrl;
    // Passing none clears the destination, so later moves go to the shown folder and run the
    // same-folder check.
    if (folderUrl)
        logLine(QStringLiteral("let's move file to ") + *folderUrl);
}

void Browser::movedSomething() {
    // Inside a batch the move is only recorded; the batch's end reads the list once.
    if (batchDepth_ > 0) {
        batchMoved_ = true;
        return;
    }
    // Outside a batch, each move reads the list again and plays its own sound, as a sheet answer
    // that arrives after the drop has ended does.
    refreshCurrentFolder();
    appkit::Sounds::shared().play(QStringLiteral("Purr"));
}

namespace {
// Moves of one drop read the list once, at its end.
class MoveBatch {
public:
    MoveBatch(int& depth, bool& moved, const std::function<void()>& finish)
        : depth_(depth), moved_(moved), finish_(finish) {
        // Only the outermost batch clears the flag; a nested batch keeps the moves already
        // recorded.
        if (depth_++ == 0)
            moved_ = false;
    }
    ~MoveBatch() {
        // The depth reaches zero before finish_ runs, so the movedSomething it calls refreshes
        // instead of recording. Two moves in one drop: both set moved_, this exchange returns true
        // and clears it, and the list is read once with one sound.
        if (--depth_ == 0 && std::exchange(moved_, false))
            finish_();
    }
    MoveBatch(const MoveBatch&) = delete;
    MoveBatch& operator=(const MoveBatch&) = delete;

private:
    int& depth_;
    bool& moved_;
    std::function<void()> finish_;
};
} // namespace

void Browser::moveDroppedFiles(const QList<QUrl>& urls) {
    {
        // The inner scope ends the batch, and so reads the list again, before the destination is
        // cleared below.
        MoveBatch batch(batchDepth_, batchMoved_, [this] { movedSomething(); });
        for (const QUrl& url : urls) {
            logLine(QStringLiteral("currentPath: ") +
                    (selectedFolder_ ? selectedFolder_->toString() : QStringLiteral("nil")));
            // A folder row picked for this drop wins over the shown folder; moveDroppedFile also
            // reads that field to skip its same-folder check.
            if (destinationPathForWorkSpace) {
                const QUrl destination(*destinationPathForWorkSpace, QUrl::StrictMode);
                // A destination string that does not parse strictly moves nothing and gives no
                // message.
                if (destination.isValid())
                    moveDroppedFile(url, destination);
            } else if (selectedFolder_) {
                logLine(selectedFolder_->toString(QUrl::FullyEncoded));
                moveDroppedFile(url, *selectedFolder_);
            }
        }
    }
    // Cleared after all moves, because moveDroppedFile reads it for each item.
    destinationPathForWorkSpace.reset();
}

bool Browser::moveDroppedFile(const QUrl& source, const QUrl& destination) {
    const std::optional<QString> sourcePath = plainPath(source);
    const std::optional<QString> destinationPath = plainPath(destination);
    // Either URL not being local ends the move with nothing logged.
    if (!sourcePath || !destinationPath)
        return false;
    const QString name = browserfs::fileNameOf(*sourcePath);
    logLine(QStringLiteral("fileName: ") + name);
    logLine(QStringLiteral("path1: ") + *sourcePath);
    logLine(QStringLiteral("path2: ") + *destinationPath);
    const browserfs::FileResult<browserfs::ItemKind> destinationKind =
        browserfs::itemKind(*destinationPath);
    // The destination must be a folder both by its URL form and on disk; a path that has gone or
    // turned into a file is refused.
    if (!isFolderUrl(destination) || !destinationKind ||
        destinationKind.value() != browserfs::ItemKind::folder) {
        logLine(QStringLiteral("file move is deied because of it is not folder"));
        return false;
    }
    // Only drops into the shown folder compare folders: for a source /a/b/x.txt whose parent is
    // /a/b, a destination of /a/b is skipped, as the item is already there.
    if (!destinationPathForWorkSpace) {
        const QString sourceFolder = browserfs::parentPath(*sourcePath);
        logLine(QStringLiteral("lastPathString: ") + sourceFolder);
        if (sourceFolder == *destinationPath) {
            logLine(QStringLiteral("skip it! Because it is same directory"));
            return false;
        }
        logLine(QStringLiteral("let's move it"));
    }
    // The target keeps the item's own name inside the destination folder.
    const QString targetPath = browserfs::childPath(*destinationPath, name);
    // The move itself refuses, before any sheet, an item that is (through its links) the target,
    // holds it or lies inside it: nothing is asked about an item that is already there.
    const browserfs::FileResult<MoveOutcome> moved = browserfs::moveItem(*sourcePath, targetPath);
    if (moved) {
        // An item that already is the target moves nothing and needs no reading of the list.
        if (moved.value() == MoveOutcome::skippedSameItem) {
            logLine(QStringLiteral("skip it! Because it is same directory"));
            return false;
        }
        logLine(QStringLiteral("just move it"));
        logLine(QStringLiteral("success to move!!"));
        movedSomething();
        return true;
    }
    // Failures other than a taken name are only logged; no sheet is shown.
    if (!moved.is(FileErrorKind::alreadyExists)) {
        logLine(moved.error().text);
        return false;
    }

    logLine(QStringLiteral("file exist"));
    // The other name offered by the sheet's first button, computed now and carried into the sheet
    // with copyPath.
    const QString copy = browserfs::copyName(name);
    logLine(browserfs::pathExtension(name).isEmpty() ? QStringLiteral("folder")
                                                     : QStringLiteral("file"));
    logLine(copy);
    const QString copyPath = browserfs::childPath(*destinationPath, copy);
    logLine(copyPath);
    QWidget* window = host_.sheetWindow();
    // Without a window the conflict cannot be asked about, so nothing is moved.
    if (!window)
        return false;
    appkit::Alert alert;
    alert.setAlertStyle(appkit::AlertStyle::Informational);
    alert.setMessageText(appkit::localized("OverWriteTitle").arg(browserfs::displayName(name)));
    alert.setInformativeText(appkit::localized("OverWriteInfo"));
    // The order of these three buttons is the first, second and third answer that
    // resolveMoveConflict checks.
    alert.addButton(appkit::localized("MoveWithDifferentName"));
    alert.addButton(appkit::localized("Replace"));
    alert.addButton(appkit::localized("Cancel"));
    // Each sheet acts on its own item's paths, whatever other sheets answer first.
    const QString from = *sourcePath;
    alert.beginSheetModalForWindow(window, [this, from, copyPath, targetPath](int answer) {
        resolveMoveConflict(answer, from, copyPath, targetPath);
    });
    // false because nothing has moved yet; a later answer calls movedSomething itself.
    return false;
}

void Browser::resolveMoveConflict(int answer, const QString& sourcePath, const QString& copyPath,
                                  const QString& targetPath) {
    // The first button moves the item under its copy name.
    if (answer == appkit::AlertFirstButtonReturn) {
        logLine(QStringLiteral("copy"));
        // The sheet asked about the item at targetPath. Should the source have come to be that
        // item since (a link to it), it is there already: no copy of it is made.
        const browserfs::FileResult<bool> ontoItself =
            browserfs::movesOntoItself(sourcePath, targetPath);
        // A failed check is treated like a match: nothing is moved, and its error text is logged.
        if (!ontoItself || ontoItself.value()) {
            logLine(ontoItself ? QStringLiteral("skip it! Because it is same directory")
                               : ontoItself.error().text);
            return;
        }
        const browserfs::FileResult<MoveOutcome> moved = browserfs::moveItem(sourcePath, copyPath);
        if (!moved) {
            logLine(moved.error().text);
            return;
        }
        // Only an actual move reads the list again; other outcomes of the move change nothing
        // shown.
        if (moved.value() == MoveOutcome::moved) {
            logLine(QStringLiteral("success to move!!"));
            movedSomething();
        }
    } else if (answer == appkit::AlertSecondButtonReturn) {
        logLine(QStringLiteral("Overwrite"));
        // The second button replaces the item already at the target.
        const browserfs::FileResult<MoveOutcome> moved =
            browserfs::moveItemReplacing(sourcePath, targetPath);
        if (!moved)
            logLine(moved.error().text);
    } else if (answer == appkit::AlertThirdButtonReturn) {
        logLine(QStringLiteral("Cancel"));
    }
}

void Browser::importFilesChosen(const QList<QUrl>& urls) {
    logLine(QStringLiteral("total item is %1").arg(urls.size()));
    // One batch spans every chosen file, so the list is read once when the function returns.
    MoveBatch batch(batchDepth_, batchMoved_, [this] { movedSomething(); });
    for (const QUrl& url : urls) {
        logLine(url.toString(QUrl::FullyEncoded));
        // With no folder shown, every chosen file is skipped.
        if (selectedFolder_)
            moveDroppedFile(url, *selectedFolder_);
    }
}

// ---- Drags ------------------------------------------------------------------------------------

QString Browser::rowDragType() {
    // The private type marks a drag that came from this list's own rows.
    return QStringLiteral("application/x-corvantis-file-rows");
}

QList<QUrl> Browser::droppedFileUrls(const QMimeData& data) {
    if (!data.hasUrls())
        return {};
    const QList<QUrl> urls = data.urls();
    for (const QUrl& url : urls) {
        // All or nothing: a single URL that is not local rejects the whole drop.
        if (!plainPath(url))
            return {};
    }
    return urls;
}

bool Browser::writeRows(const QList<int>& rows, QMimeData& data) const {
    QList<QUrl> urls;
    QStringList rowNumbers;
    for (int row : rows) {
        logLine(QString::number(row));
        const std::optional<QUrl> entry = entryAt(row);
        const std::optional<QString> path = entry ? plainPath(*entry) : std::nullopt;
        if (!path)
            return false;
        // Every row is written as a file URL, folders included, so no written URL ends in "/".
        urls.append(urlOf(*path, false));
        rowNumbers.append(QString::number(row));
    }
    if (urls.isEmpty())
        return false;
    data.setUrls(urls);
    // The row numbers travel beside the URLs, joined by commas: rows 2 and 5 give "2,5".
    data.setData(rowDragType(), rowNumbers.join(QLatin1Char(',')).toUtf8());
    return true;
}

void Browser::draggingSessionWillBegin(const QList<int>& rows) {
    logLine(QStringLiteral("total-items: %1").arg(rows.size()));
    logLine(QStringLiteral("start dragging something"));
    // Entries from an earlier drag are dropped, so only this drag's rows are moved when it ends.
    fileUrlsForMoving.clear();
    for (int row : rows) {
        logLine(QString::number(row));
        if (const std::optional<QUrl> entry = entryAt(row))
            fileUrlsForMoving.append(*entry);
    }
}

void Browser::draggingSessionEnded(bool accepted) {
    logLine(QStringLiteral("end dragging something"));
    // The move happens only when the drop was accepted and a folder row was recorded as its
    // destination.
    if (accepted && destinationPathForWorkSpace) {
        const QUrl destination(*destinationPathForWorkSpace, QUrl::StrictMode);
        if (destination.isValid()) {
            MoveBatch batch(batchDepth_, batchMoved_, [this] { movedSomething(); });
            // One batch covers all dragged entries, so the list is read once after the last move.
            for (const QUrl& url : std::as_const(fileUrlsForMoving))
                moveDroppedFile(url, destination);
        }
    }
    // Both fields are cleared whether or not anything moved, so the next drag or drop starts
    // clean.
    destinationPathForWorkSpace.reset();
    fileUrlsForMoving.clear();
}

bool Browser::canDrop(const QMimeData& data, int row) const {
    // Rows of this list count as its own only while this browser's drag is under way.
    const bool ownRows = data.hasFormat(rowDragType()) && !fileUrlsForMoving.isEmpty();
    if (row < 0) // the list itself: the shown folder, where the list's own rows lie already
        return !ownRows && selectedFolder_ && !droppedFileUrls(data).isEmpty();
    const std::optional<QUrl> entry = entryAt(row);
    if (!entry || !isFolderUrl(*entry))
        return false; // a file's row is never a destination
    // This list's own rows need no local URL check here; their move runs from fileUrlsForMoving
    // when the drag ends.
    return ownRows || !droppedFileUrls(data).isEmpty();
}

bool Browser::acceptDrop(const QMimeData& data, int row) {
    if (row < 0) { // the list itself
        logLine(QStringLiteral("finished!!"));
        if (!canDrop(data, row))
            return false;
        const QList<QUrl> urls = droppedFileUrls(data);
        for (const QUrl& url : urls)
            logLine(url.toString(QUrl::FullyEncoded));
        // Cleared so that moveDroppedFile runs its same-folder check against the shown folder.
        destinationPathForWorkSpace.reset();
        moveDroppedFiles(urls);
        return true;
    }
    logLine(QStringLiteral("finished on FileCellView"));
    const std::optional<QUrl> entry = entryAt(row);
    if (!entry || !isFolderUrl(*entry)) {
        logLine(QStringLiteral("file move is deied because of it is not folder"));
        return false;
    }
    if (!canDrop(data, row))
        return false;
    // The folder row becomes the destination that moveDroppedFiles or draggingSessionEnded reads.
    fileMoveDestinationSelected(entry->toString(QUrl::FullyEncoded));
    const QList<QUrl> urls = droppedFileUrls(data);
    logLine(QStringLiteral("got something"));
    for (const QUrl& url : urls)
        logLine(url.toString(QUrl::FullyEncoded));
    if (data.hasFormat(rowDragType()) && !fileUrlsForMoving.isEmpty())
        return true; // the drag's source moves its rows when the drag ends
    // Dropped files from outside move now, and moveDroppedFiles clears the destination when done.
    moveDroppedFiles(urls);
    return true;
}
