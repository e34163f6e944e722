#pragma once

#include "Browser/FileResult.h"

#include <QString>

// The browser's changes to the file system, on local paths. None of them replaces an existing
// item unless it is asked to by name (moveItemReplacing), and none leaves a partial copy behind
// when it fails.
namespace browserfs {

enum class ItemKind { folder, other };

// What is at `path`, a link followed (a dangling link is `other`); notFound when nothing is.
FileResult<ItemKind> itemKind(const QString& path);

// Removes an item for good; a folder with everything in it. A link is removed, not followed.
FileResult<void> removeItem(const QString& path);

// Copies an item next to itself under its copy name (copyName); a folder with its contents.
// One attempt: a taken copy name fails (alreadyExists) and changes nothing; a folder copy never
// merges into an existing folder. Returns the copy's path.
FileResult<QString> duplicateItem(const QString& path);

// The name a new folder gets when none was typed.
QString defaultFolderName();

// Makes the folder `name` (defaultFolderName() when empty) inside folderPath; a taken name
// fails. Returns the new folder's path.
FileResult<QString> makeFolder(const QString& folderPath, const QString& name);

// Gives the item a new name within its folder. The name is taken literally (checkFileName);
// a taken name fails and replaces nothing. Returns the new path.
FileResult<QString> renameItem(const QString& path, const QString& newName);

enum class MoveOutcome {
    moved,
    skippedSameItem, // the target is the source itself: nothing to do
};

// Moves sourcePath to targetPath (the full new path, normally destination folder + the
// source's name). A taken target fails (alreadyExists) and replaces nothing. The source is
// judged as what it stands for, its links resolved: when that is the target itself, nothing
// happens (skippedSameItem); when it holds the target or lies inside the item at the target,
// nothing happens either (intoItself) — both before the target is looked at, so a link is never
// reported as a taken name of the item it names. Across file systems the item is copied
// completely and synced before the source is removed; when that copy fails, the source stays
// whole and no partial target is left.
FileResult<MoveOutcome> moveItem(const QString& sourcePath, const QString& targetPath);

// Whether sourcePath, its links resolved, is the item at targetPath, holds it or lies inside it:
// moving it there would move it onto itself, which moveItem and moveItemReplacing refuse.
FileResult<bool> movesOntoItself(const QString& sourcePath, const QString& targetPath);

// Like moveItem, but an item at targetPath is replaced: it is moved aside first and deleted
// only once the source is in place; if the move fails it is put back. The same checks come
// first: a link to the target, or to something inside it, never replaces it.
FileResult<MoveOutcome> moveItemReplacing(const QString& sourcePath, const QString& targetPath);

} // namespace browserfs
