// The window's side of the working-folder browser: its rows, panels, menu, drops and drags. The
// browser's state and logic live in Browser; these entry points hand the user's work to it.
#include "Browser/Browser.h"
#include "Browser/FileCellView.h"
#include "Browser/FileUrls.h"
#include "Browser/WorkSpaceScrollView.h"
#include "Realm/ConsoleLog.h"
#include "VC/MainTaskManagementVC.h"
#include "Views/CusRoundButton.h"
#include "Views/DesktopControls.h"
#include "Views/ImageView.h"
#include "Views/TaskCellView.h"

#include <appkit/Images.h>
#include <appkit/Localization.h>
#include <appkit/TableView.h>
#include <appkit/Workspace.h>

#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPalette>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace {

bool isFileTable(const appkit::TableView& table) {
    return static_cast<TableTag>(table.tag()) == TableTag::fileTable;
}

// The kinds of the panels' entries in the program's language. Qt's catalogues give a folder's
// kind ("Folder") in English only, whatever the language; files have their kinds from the
// desktop's type names, which are translated.
class EntryKinds : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override {
        if (info.isDir() && !info.isRoot())
            return appkit::localized("Folder");
        return QFileIconProvider::type(info);
    }
};

// Makes `panel` one shown modal to the window only, deleted once answered, and the program's own,
// like its other sheets: a desktop's panel would bring the desktop's colours and button order.
// The entries' kinds are given after that: a panel that may still be the desktop's has no file
// model yet to give them to. Every panel borrows the one provider, which lasts to the end of the
// process.
void makeOwnPanel(QFileDialog* panel) {
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    static EntryKinds kinds;
    panel->setIconProvider(&kinds);
}

QFileDialog* windowModalPanel(QWidget* window) {
    auto* panel = new QFileDialog(window);
    makeOwnPanel(panel);
    return panel;
}

// The import chooser: files and folders, several at once. A chosen folder is taken as it is
// rather than entered.
class ImportPanel : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override {
        const QStringList chosen = selectedFiles();
        const bool allThere = std::all_of(chosen.begin(), chosen.end(), [](const QString& path) {
            return QFileInfo::exists(path);
        });
        if (!chosen.isEmpty() && allThere) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

// The new-folder panel. The folder is always made in the shown folder, so the panel stays on it:
// the text typed is the name asked for, also ".." or the name of a folder (which the making then
// refuses or finds taken), never a way into another folder; and wherever the panel's own buttons,
// list or places take it, it comes back.
class NewFolderPanel : public QFileDialog {
public:
    NewFolderPanel(QWidget* window, const QString& folder) : QFileDialog(window), folder_(folder) {
        makeOwnPanel(this); // a platform panel could not be kept on the folder either
        setAcceptMode(AcceptSave);
        setOption(DontConfirmOverwrite);
        setDirectory(folder);
        nameField_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // Every way of moving the panel sets the root of its file model.
        if (auto* model = findChild<QFileSystemModel*>()) {
            connect(
                model, &QFileSystemModel::rootPathChanged, this,
                [this](const QString& path) {
                    if (QFileInfo(path).canonicalFilePath() !=
                        QFileInfo(folder_).canonicalFilePath())
                        setDirectory(folder_);
                },
                Qt::QueuedConnection);
        }
    }

    // The name as typed: "a/b" stays "a/b" (and is refused) rather than becoming "b".
    QString chosenName() const {
        if (nameField_)
            return nameField_->text();
        const QStringList chosen = selectedFiles();
        return chosen.isEmpty() ? QString() : QDir(folder_).relativeFilePath(chosen.first());
    }

protected:
    void accept() override {
        // With no name the panel stays open, as it always did.
        if (nameField_ && !nameField_->text().isEmpty())
            QDialog::accept();
        else
            QFileDialog::accept();
    }

private:
    QString folder_;
    QPointer<QLineEdit> nameField_;
};

} // namespace

// ---- BrowserHost --------------------------------------------------------------------------------

QWidget* MainTaskManagementVC::sheetWindow() {
    return isVisible() ? window() : nullptr;
}

void MainTaskManagementVC::fileListChanged() {
    if (!workspaceTableView)
        return;
    workspaceTableView->reloadData();
    workspaceTableView->scrollRowToVisible(0);
}

void MainTaskManagementVC::showFolderHeader(const QString& title, bool parentEnabled) {
    goToParentFolderBtn->setEnabled(parentEnabled);
    if (folderTitleTextField)
        folderTitleTextField->setStringValue(title);
}

std::optional<QString> MainTaskManagementVC::selectedTaskId() {
    if (!selectedTaskItem)
        return std::nullopt;
    return selectedTaskItem->id;
}

QString MainTaskManagementVC::selectedTaskFolder() {
    return selectedTaskItem ? selectedTaskItem->workspaceUrl : QString();
}

void MainTaskManagementVC::selectedTaskFolderStored(const QString& folder, bool chosenWithButton) {
    if (selectedTaskItem)
        selectedTaskItem->workspaceUrl = folder;
    if (chosenWithButton)
        workspaceBtn->iconView()->setImage(appkit::image(QStringLiteral("workspace_active")));
    else if (workspaceTableView)
        workspaceTableView->reloadData();
}

// ---- The file table ---------------------------------------------------------------------------

void MainTaskManagementVC::setupFileTable() {
    if (!workspaceTableView)
        return;
    // Files dropped from the desktop, and rows of the list itself dropped on its folder rows.
    workspaceTableView->registerForDraggedTypes(
        {QStringLiteral("text/uri-list"), Browser::rowDragType()});
    workspaceTableView->setDraggingSourceOperations(Qt::MoveAction);
    // The middle of a file's row takes no drop: it is refused there, not moved into the shown
    // folder. The gaps between rows and the empty part of the list are the shown folder.
    workspaceTableView->setProposesRefusedRowDropsBetweenRows(false);
    if (workspaceScrollView)
        workspaceScrollView->watchDrags(workspaceTableView->viewport());
    // A grey list on which a chosen row is not highlighted.
    workspaceTableView->setDrawsSelectionHighlight(false);
    QWidget* list = workspaceTableView->viewport();
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, QColor::fromRgbF(0.93f, 0.93f, 0.93f));
    list->setPalette(palette);
    list->setBackgroundRole(QPalette::Base);
    list->setAutoFillBackground(true);
    auto* menu = new QMenu(workspaceTableView);
    menu->addAction(appkit::localized("Delete"), this, [this] { deleteFileClicked(); });
    menu->addAction(appkit::localized("Duplicate"), this, [this] { duplicateFileClicked(); });
    workspaceTableView->setRowMenu(menu);
}

void MainTaskManagementVC::refreshCurrentFolder() {
    browser_->refreshCurrentFolder();
}

void MainTaskManagementVC::tableViewDoubleClicked(int row) {
    browser_->openEntryAtRow(row);
}

void MainTaskManagementVC::tableRowDoubleClicked(appkit::TableView& table, int row) {
    if (isFileTable(table))
        tableViewDoubleClicked(table.selectedRow() >= 0 ? table.selectedRow() : row);
}

FileCellView* MainTaskManagementVC::makeFileCell(int row) {
    auto* cell = new FileCellView;
    const std::optional<QUrl> entry = browser_->entryAt(row);
    const auto path = entry ? browserfs::localPathFromUrlString(entry->toString(QUrl::FullyEncoded))
                            : browserfs::FileResult<QString>(browserfs::FileError{});
    if (!path) {
        cell->pinView()->hide();
        cell->pinButton()->hide();
        return cell;
    }
    const bool isFolder = Browser::isFolderUrl(*entry);
    const QString entryName = browserfs::fileNameOf(path.value());
    logLine(browserfs::pathExtension(entryName));
    cell->iconView()->setImage(appkit::Workspace::shared().iconForFile(path.value()));
    TextField* name = cell->textField();
    name->setStringValue(browserfs::displayName(entryName));
    name->setEditable(true);
    name->setDelegate(this);
    name->setIdentifier(QStringLiteral("file_title"));
    std::erase_if(browser_->fileItems, [](const QPointer<QWidget>& view) { return !view; });
    browser_->fileItems.emplace_back(cell);
    cell->setSelectedRow(selectedItem() == entry);

    QPushButton* button = cell->pinButton();
    button->setProperty("accessibilityIdentifier", QString::number(row));
    connect(button, &QPushButton::clicked, this,
            [this, button] { setAsWorkspaceIsClickedWithSender(button); });
    if (selectedTaskItem) {
        logLine(selectedTaskItem->workspaceUrl);
        logLine(entry->toString(QUrl::FullyEncoded));
    }
    const bool pinned = selectedTaskItem && browser_->isWorkingFolder(*entry);
    cell->pinView()->setImage(
        appkit::image(pinned ? QStringLiteral("pin_active") : QStringLiteral("pin")));
    button->setText(appkit::localized(pinned ? "Detache" : "SetAsWorkspace"));
    // Only a folder can be a working folder or take dropped files.
    cell->pinView()->setVisible(isFolder);
    button->setVisible(isFolder && selectedTaskItem);
    cell->canAccept = isFolder;
    cell->filePath = entry->toString(QUrl::FullyEncoded);
    cell->delegate = this;
    return cell;
}

void MainTaskManagementVC::markSelectedFileRow() {
    const QString selected =
        selectedItem() ? selectedItem()->toString(QUrl::FullyEncoded) : QString();
    for (const QPointer<QWidget>& view : browser_->fileItems) {
        if (auto* cell = qobject_cast<FileCellView*>(view.data()))
            cell->setSelectedRow(!selected.isEmpty() && cell->filePath == selected);
    }
}

// ---- The working-folder error -------------------------------------------------------------------

void MainTaskManagementVC::showWorkingFolderError() {
    browser_->showWorkingFolderError();
}

void MainTaskManagementVC::showDropboxHelp(int answer) {
    browser_->showDropboxHelp(answer);
}

// ---- Binding to the task ----------------------------------------------------------------------

void MainTaskManagementVC::selectFolderClicked() {
    logLine(QStringLiteral("select folder"));
    if (!selectedTaskItem) {
        logLine(QStringLiteral("skip to open folder"));
        return;
    }
    QWidget* window = sheetWindow();
    if (!window)
        return;
    QFileDialog* panel = windowModalPanel(window);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    connect(panel, &QFileDialog::finished, this, [this, panel](int result) {
        if (result == QDialog::Accepted && !panel->selectedUrls().isEmpty())
            workingFolderChosen(panel->selectedUrls().constFirst());
    });
    panel->open();
}

void MainTaskManagementVC::workingFolderChosen(const QUrl& folder) {
    browser_->workingFolderChosen(folder);
}

void MainTaskManagementVC::setAsWorkspaceIsClickedWithSender(QObject* sender) {
    const QString identifier =
        sender ? sender->property("accessibilityIdentifier").toString() : QString();
    bool isNumber = false;
    const int row = identifier.toInt(&isNumber);
    if (!isNumber) {
        logLine(QStringLiteral("set as workspace"));
        return;
    }
    browser_->setAsWorkspace(row);
}

// ---- File operations --------------------------------------------------------------------------

void MainTaskManagementVC::deleteFileClicked() {
    const int row = workspaceTableView ? workspaceTableView->clickedRow() : -1;
    logLine(QStringLiteral("delete now"));
    logLine(QString::number(row));
    confirmDeleteFile(row);
}

void MainTaskManagementVC::confirmDeleteFile(int row) {
    browser_->confirmDeleteFile(row);
}

void MainTaskManagementVC::duplicateFileClicked() {
    const int row = workspaceTableView ? workspaceTableView->clickedRow() : -1;
    logLine(QStringLiteral("duplicate now"));
    logLine(QString::number(row));
    duplicateFileAtRow(row);
}

void MainTaskManagementVC::duplicateFileAtRow(int row) {
    browser_->duplicateFileAtRow(row);
}

void MainTaskManagementVC::makeDirectory(const QString& name) {
    browser_->makeDirectory(name);
}

void MainTaskManagementVC::fileTitleDidEndEditing(TextField* field) {
    // The edited row's own entry is renamed, whichever row is selected.
    auto* cell = field ? qobject_cast<FileCellView*>(field->parentWidget()) : nullptr;
    if (!cell || !browser_)
        return;
    const QUrl entry(cell->filePath, QUrl::StrictMode);
    const std::optional<QUrl> renamed = browser_->renameEntry(entry, field->stringValue());
    if (renamed) {
        cell->filePath = renamed->toString(QUrl::FullyEncoded);
        return;
    }
    const auto path = browserfs::localPathFromUrlString(cell->filePath);
    if (path)
        field->setStringValue(browserfs::displayName(browserfs::fileNameOf(path.value())));
}

// ---- The browser's header buttons -------------------------------------------------------------

void MainTaskManagementVC::selectFilesForImporting() {
    logLine(QStringLiteral("select files"));
    if (!selectedTaskItem) {
        logLine(QStringLiteral("skip to select file"));
        return;
    }
    QWidget* window = sheetWindow();
    if (!window)
        return;
    auto* panel = new ImportPanel(window);
    makeOwnPanel(panel);
    panel->setFileMode(QFileDialog::ExistingFiles);
    connect(panel, &QFileDialog::finished, this, [this, panel](int result) {
        if (result == QDialog::Accepted)
            importFilesChosen(panel->selectedUrls());
    });
    panel->open();
}

void MainTaskManagementVC::importFilesChosen(const QList<QUrl>& urls) {
    browser_->importFilesChosen(urls);
}

void MainTaskManagementVC::moveUpClicked() {
    browser_->moveUp();
}

void MainTaskManagementVC::openWithFinderIsClicked() {
    browser_->openInFileManager();
}

void MainTaskManagementVC::makeDirectoryClicked() {
    logLine(QStringLiteral("make new directory"));
    QWidget* window = sheetWindow();
    const std::optional<QUrl> folder = selectedFolder();
    if (!window || !folder)
        return;
    logLine(QStringLiteral("selected-folder: ") + folder->toString());
    const auto path = browserfs::localPathFromUrlString(folder->toString(QUrl::FullyEncoded));
    if (!path)
        return;
    auto* panel = new NewFolderPanel(window, path.value());
    // The name starts as the shown folder's own name without its extension.
    const QString name = browserfs::fileNameOf(path.value());
    const QString extension = browserfs::pathExtension(name);
    panel->selectFile(extension.isEmpty() ? name : name.left(name.size() - extension.size() - 1));
    connect(panel, &QFileDialog::finished, this, [this, panel](int result) {
        if (result == QDialog::Accepted)
            newDirectoryNameChosen(panel->chosenName());
    });
    panel->open();
}

void MainTaskManagementVC::newDirectoryNameChosen(const QString& name) {
    logLine(QStringLiteral("done to save new directory"));
    logLine(name);
    makeDirectory(name);
}

// ---- Drags and drops --------------------------------------------------------------------------

bool MainTaskManagementVC::fileTableWriteRows(const QList<int>& rows, QMimeData& data) {
    return browser_->writeRows(rows, data);
}

void MainTaskManagementVC::draggingSessionWillBegin(appkit::TableView& table,
                                                    const QList<int>& rows) {
    if (isFileTable(table))
        browser_->draggingSessionWillBegin(rows);
}

void MainTaskManagementVC::draggingSessionEnded(appkit::TableView& table,
                                                Qt::DropAction operation) {
    if (isFileTable(table))
        browser_->draggingSessionEnded(operation != Qt::IgnoreAction);
}

Qt::DropAction MainTaskManagementVC::fileTableValidateDrop(const QMimeData& data, int row,
                                                           appkit::DropPosition position) {
    const int target = position == appkit::DropPosition::On ? row : -1;
    return browser_->canDrop(data, target) ? Qt::MoveAction : Qt::IgnoreAction;
}

bool MainTaskManagementVC::fileTableAcceptDrop(const QMimeData& data, int row,
                                               appkit::DropPosition position) {
    return browser_->acceptDrop(data, position == appkit::DropPosition::On ? row : -1);
}
