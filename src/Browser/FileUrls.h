#pragma once

#include "Browser/FileResult.h"

#include <QString>

// The two forms of a place on disk the browser deals in: the stored and compared form, a
// percent-encoded file URL string ("file:///…", a folder's ending in "/"), and the local path
// that the file system is given. Converting through QUrl keeps every character of a name
// (space, "%", "#", "?", non-ASCII) intact both ways.
namespace browserfs {

// The file URL string of a local path; a folder's ends in "/". The path is absolute.
QString fileUrlString(const QString& localPath, bool isFolder);

// The local path of a file URL string, without a trailing "/" (except for the root). Refuses
// strings that are not local file URLs ("file:///…").
FileResult<QString> localPathFromUrlString(const QString& urlString);

// Path pieces on local paths (without a trailing "/", except the root).
QString childPath(const QString& folderPath, const QString& name);
QString parentPath(const QString& path);
QString fileNameOf(const QString& path);

// Accepts a name the user typed as one entry name, taken literally: refuses empty, ".", "..",
// names holding "/" or NUL, and names longer than the file system's 255 bytes.
FileResult<void> checkFileName(const QString& name);

// The extension of a name: what follows its last ".", when that dot is neither its first nor
// its last character ("archive.tar.gz" → "gz", ".profile" → "", "Photos" → "").
QString pathExtension(const QString& name);

// The name a duplicate (or a move under another name) takes: "-copy" goes before the final
// extension only ("a.txt.txt" → "a.txt-copy.txt"), or after a name without one.
QString copyName(const QString& name);

} // namespace browserfs
