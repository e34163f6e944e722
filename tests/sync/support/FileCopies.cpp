/*
 * Copies test state on disk: a SQLite database through SQLite's online backup API, and a folder
 * tree file by file.
 */
#include "FileCopies.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace synctest {

bool copyDatabase(const QString& from, const QString& to) {
    sqlite3* source = nullptr;
    sqlite3* target = nullptr;
    bool ok = sqlite3_open(from.toUtf8().constData(), &source) == SQLITE_OK &&
              sqlite3_open(to.toUtf8().constData(), &target) == SQLITE_OK;
    if (ok) {
        // Passing -1 to the step copies every page in one step, so the target ends up equal to the
        // source even while other connections hold it open.
        sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
        ok = backup && sqlite3_backup_step(backup, -1) == SQLITE_DONE;
        sqlite3_backup_finish(backup);
    }
    sqlite3_close(source);
    sqlite3_close(target);
    return ok;
}

bool copyFolder(const QString& from, const QString& to) {
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // `path` always begins with `from`, so the rest is the relative part; e.g. from /a and
        // path /a/b/c give to + /b/c.
        const QString target = to + path.mid(from.size());
        // QFile::copy does not overwrite, so copying onto a folder that already holds a file of
        // the same name returns false.
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(path, target))
            return false;
    }
    return true;
}

} // namespace synctest
