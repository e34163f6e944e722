#pragma once

#include "Browser/FileResult.h"

#include <QString>

// The two forms of a place on disk the browser deals in: the stored and compared form, a
// percent-encoded file URL string ("file:///…", a folder's ending in "/"), and the local path
// that the file system is given. Both keep every byte of a name (space, "%", "#", "?",
// non-ASCII, and bytes that are not UTF-8 at all) intact both ways.
//
// Local paths are QStrings. A name on disk is any string of bytes; a byte that is not part of
// valid UTF-8 is carried in the QString as the lone surrogate U+DC80 + byte, so that every name
// has exactly one QString and back. Such a path reaches the system only through nativePath(),
// never through Qt's own file-name encoding, which would replace the byte.
namespace browserfs {

// The bytes the system gets for a local path, and the local path of bytes the system gave.
QByteArray nativePath(const QString& path);
QString pathFromNative(const QByteArray& bytes);

// A name as a row or a sheet shows it: each byte that is not UTF-8 as U+FFFD.
QString displayName(const QString& name);

// The file URL string of a local path; a folder's ends in "/". The path is absolute.
QString fileUrlString(const QString& localPath, bool isFolder);

// The local path of a file URL string, without a trailing "/" (except for the root). Refuses
// strings that are not local file URLs ("file:///…") and paths with a NUL byte or a "." or ".."
// segment: the browser's places are plain paths, and a dot segment would name another place
// than the one the URL seems to name.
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
