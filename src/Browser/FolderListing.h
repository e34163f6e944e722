#pragma once

#include "Browser/FileResult.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

namespace browserfs {

// One entry of a listed folder, as the directory read and its stat data gave it.
struct FolderEntry {
    QString name;                // as on disk (FileUrls.h: bytes that are not UTF-8 kept)
    QString path;                // local path of the entry
    bool isDirectory = false;    // a directory on disk (a link to one counts), whatever the name
    std::int64_t size = 0;       // bytes
    std::int64_t modifiedNs = 0; // modification time, nanoseconds since the epoch

    QDateTime modified() const;
    // The entry's file URL string, ending in "/" for a directory.
    QString urlString() const;
};

// The entries of one folder, newest modification first, entries of the same time by name.
// Names beginning with "." are left out unless showInvisibles. An entry that vanishes between
// the directory read and its stat is left out. A folder that cannot be read (missing: notFound;
// not a folder, no permission: failed) is an error with the system's reason.
FileResult<std::vector<FolderEntry>> listFolder(const QString& folderPath,
                                                bool showInvisibles = false);

} // namespace browserfs
