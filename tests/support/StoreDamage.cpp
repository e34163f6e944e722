/*
 * Corrupts a SQLite store on purpose, for tests of how the program meets a failing disk. execSql
 * opens a connection of its own, runs one statement and closes it. damageTable calls it first to
 * empty the write-ahead log into the main file. It then looks up the table's root page and the
 * page size, and overwrites that page in the file directly. A last commit through execSql makes
 * other open connections read the file again.
 */
#include "StoreDamage.h"

#include <QByteArray>
#include <QFile>

#include <sqlite3.h>

namespace corvtest {

bool execSql(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    // The && stops at the first failure; the handle is closed either way, since sqlite3_open can
    // hand one back even when it fails.
    const bool ok = sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

bool damageTable(const QString& path, const QString& table) {
    if (!execSql(path, "PRAGMA wal_checkpoint(TRUNCATE)"))
        return false;
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    qint64 page = 0;
    qint64 pageSize = 0;
    const QByteArray name = table.toUtf8();
    if (sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM "
                           "sqlite_master WHERE name = ?",
                           -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_bind_text(st, 1, name.constData(), int(name.size()), SQLITE_STATIC) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW) {
        // Page numbers start at 1, so the page starts at (page - 1) * pageSize: page 3 with
        // 4096-byte pages starts at byte 8192.
        page = sqlite3_column_int64(st, 0);
        pageSize = sqlite3_column_int64(st, 1);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    QFile file(path);
    // page stays 0 when the table is not found or any step above failed.
    if (page == 0 || !file.open(QIODevice::ReadWrite) || !file.seek((page - 1) * pageSize) ||
        file.write(QByteArray(int(pageSize), '\x5a')) != pageSize)
        return false;
    file.close();
    // The commit needs a _meta table in the store.
    return execSql(path, "INSERT INTO _meta VALUES ('touched', '1')");
}

} // namespace corvtest
