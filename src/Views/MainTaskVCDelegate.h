#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <optional>

// Tag with which a round or labelled button reports its click through
// MainTaskVCDelegate::headerButtonClicked. Tags are plain signed 64-bit
// integers on the controls; a tag outside these values is accepted and does
// nothing.
enum class PanelButtonId : qint64 {
    addClient = 0,
    setDeadline = 1,
    cancelDatePicker = 2,
    openClientPanel = 3,
    showDatePicker = 4,
    toggleDone = 5,
    selectFolder = 6,
    parentFolder = 7,
    openInFinder = 8,
    newFolder = 9,
    closeSearch = 10,
    newDraft = 11,
    closeBlankSelection = 12,
    refreshLists = 13,
    importFiles = 14,
};

// Tells the four tables of the main window apart.
enum class TableTag : int {
    clientTable = 0,
    taskTable = 1,
    fileTable = 2,
    searchResultTable = 3,
};

// The task filter of the three tabs; equal to the tab's tag.
enum class SortType : int {
    allTasks = 0,
    ongoingTasks = 1,
    doneTasks = 2,
};

// The one callback interface through which the custom controls, the task
// table's keys, the file-list drop targets and the sheets report to the main
// view controller. Holders keep a non-owning pointer, initially null, and
// ignore the event while it is null; the controller outlives every holder
// (they are parts of its window).
class MainTaskVCDelegate {
public:
    virtual ~MainTaskVCDelegate() = default;

    // A round or labelled button was released; id is the control's tag.
    virtual void headerButtonClicked(qint64 id) = 0;
    // Delete (U+007F) was pressed in the task table.
    virtual void deleteKeyPressed() = 0;
    // Return (key code 36) was pressed in the task table.
    virtual void returnKeyPressed() = 0;
    // Files were dropped on the file list or on one of its rows.
    virtual void moveDroppedFiles(const QList<QUrl>& fileUrls) = 0;
    // A drop landed on a folder row (its absolute URL string); reported before
    // moveDroppedFiles.
    virtual void fileMoveDestinationSelected(const std::optional<QString>& folderUrl) = 0;
    // The duplication sheet's chosen client id.
    virtual void duplicationDestinationSelected(const QString& clientId) = 0;
    // Files being dragged out of the file list right now (empty when none), so
    // a drop target can tell a drag that started in the list itself.
    virtual QList<QUrl> fileUrlsForMoving() = 0;

protected:
    MainTaskVCDelegate() = default;
    MainTaskVCDelegate(const MainTaskVCDelegate&) = default;
    MainTaskVCDelegate& operator=(const MainTaskVCDelegate&) = default;
};
