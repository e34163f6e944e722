#include "StoreFile.h"

#include "Logging.h"

#include "store/SyncMeta.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace store::detail {

namespace {

QString salvageRecord(const QString& path) {
    return path + QStringLiteral(".salvaged");
}

// The files this store moved aside: only those hold changes it made. A "<path>.corrupt-*" that
// is not listed came from elsewhere (an earlier version, a user) and is left alone.
QString movedAsideRecord(const QString& path) {
    return path + QStringLiteral(".moved-aside");
}

QStringList readNames(const QString& record) {
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool appendNames(const QString& record, const QStringList& files) {
    QFile file(record);
    if (!file.open(QIODevice::Append))
        return false;
    for (const QString& name : files)
        if (file.write((QFileInfo(name).fileName() + QLatin1Char('\n')).toUtf8()) < 0)
            return false;
    return file.flush();
}

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct Finalize {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;
using Stmt = std::unique_ptr<sqlite3_stmt, Finalize>;

Stmt prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return nullptr;
    }
    return Stmt(st);
}

// A single integer answer, or `fallback` when it cannot be read.
qint64 integer(sqlite3* db, const char* sql, qint64 fallback) {
    Stmt st = prepare(db, sql);
    if (!st || sqlite3_step(st.get()) != SQLITE_ROW)
        return fallback;
    return sqlite3_column_int64(st.get(), 0);
}

void take(nlohmann::json& out, qint64 seq, const unsigned char* text, int bytes) {
    if (!text)
        return;
    nlohmann::json ops = nlohmann::json::parse(
        std::string(reinterpret_cast<const char*>(text), std::size_t(bytes)), nullptr, false);
    if (ops.is_array())
        out.push_back({{"seq", seq}, {"ops", std::move(ops)}});
}

nlohmann::json withClient(nlohmann::json changesets, const std::string& client) {
    if (!client.empty())
        for (nlohmann::json& changeset : changesets)
            changeset["client"] = client;
    return changesets;
}

} // namespace

QString moveAside(const QString& path) {
    const QString stem = path + QStringLiteral(".corrupt-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = stem;
    for (int n = 1; QFile::exists(target) || QFile::exists(target + QStringLiteral("-wal")); ++n)
        target = stem + QStringLiteral("-%1").arg(n);
    // Listed before it moves: a name listed for a move that did not happen matches no file.
    if (!appendNames(movedAsideRecord(path), {target}))
        qCWarning(lcStore).noquote()
            << QStringLiteral("store: cannot note in %1 that %2 was moved aside; its local "
                              "changes will not be recovered")
                   .arg(movedAsideRecord(path), target);
    if (!QFile::rename(path, target))
        return {};
    for (const char* suffix : {"-wal", "-shm"})
        if (QFile::exists(path + QLatin1String(suffix)))
            QFile::rename(path + QLatin1String(suffix), target + QLatin1String(suffix));
    return target;
}

QStringList unsalvagedDamagedFiles(const QString& path) {
    const QFileInfo info(path);
    const QStringList moved = readNames(movedAsideRecord(path));
    const QStringList read = readNames(salvageRecord(path));
    QStringList found;
    for (const QFileInfo& entry :
         info.dir().entryInfoList({info.fileName() + QStringLiteral(".corrupt-*")}, QDir::Files)) {
        const QString name = entry.fileName();
        if (name.endsWith(QLatin1String("-wal")) || name.endsWith(QLatin1String("-shm")) ||
            !moved.contains(name) || read.contains(name))
            continue;
        found.push_back(name);
    }
    // Names carry the time they were moved aside.
    std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (QString& name : found)
        name = info.dir().filePath(name);
    return found;
}

void markSalvaged(const QString& path, const QStringList& damaged) {
    if (!appendNames(salvageRecord(path), damaged))
        qCWarning(lcStore).noquote()
            << QStringLiteral("store: cannot note in %1 that %2 were read")
                   .arg(salvageRecord(path), damaged.join(QStringLiteral(", ")));
}

nlohmann::json salvageChangesets(const QString& damaged) {
    nlohmann::json out = nlohmann::json::array();
    sqlite3* raw = nullptr;
    const int opened =
        sqlite3_open_v2(damaged.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    Db db(raw);
    if (opened != SQLITE_OK)
        return out;
    const qint64 discarded = integer(
        db.get(), "SELECT CAST(value AS INTEGER) FROM _meta WHERE key = 'discardedUpTo'", 0);
    // The id the server knows these changes under, so that what it stored already is not sent
    // again under another one.
    std::string client;
    if (Stmt id = prepare(db.get(), "SELECT value FROM _syncmeta WHERE key = ?");
        id && sqlite3_bind_text(id.get(), 1, syncmeta::clientId, -1, SQLITE_STATIC) == SQLITE_OK &&
        sqlite3_step(id.get()) == SQLITE_ROW && sqlite3_column_text(id.get(), 0))
        client = reinterpret_cast<const char*>(sqlite3_column_text(id.get(), 0));
    Stmt scan = prepare(db.get(), "SELECT seq, changeset FROM _history WHERE seq >= ? "
                                  "ORDER BY seq");
    // A damaged page ends a scan; the next one starts past it. Where it ends is unknown, so the
    // start moves one seq at a time for as many rows as one page can hold, then in growing
    // jumps: the probes are bounded by the rows read plus a few per damaged stretch, whatever
    // the numbers in the file.
    const qint64 rowsPerPage = std::max<qint64>(1, integer(db.get(), "PRAGMA page_size", 4096) / 4);
    qint64 from = discarded + 1;
    qint64 misses = 0;
    qint64 jump = 1;
    while (scan) {
        sqlite3_reset(scan.get());
        sqlite3_bind_int64(scan.get(), 1, from);
        int step = SQLITE_ROW;
        bool read = false;
        while ((step = sqlite3_step(scan.get())) == SQLITE_ROW) {
            const qint64 seq = sqlite3_column_int64(scan.get(), 0);
            take(out, seq, sqlite3_column_text(scan.get(), 1), sqlite3_column_bytes(scan.get(), 1));
            read = true;
            if (seq == std::numeric_limits<qint64>::max())
                return withClient(std::move(out), client);
            from = seq + 1;
        }
        if (step == SQLITE_DONE)
            break;
        if (read) { // tried again from the first row not read
            misses = 0;
            jump = 1;
            continue;
        }
        if (++misses > rowsPerPage && jump < (qint64(1) << 62))
            jump *= 2;
        if (from > std::numeric_limits<qint64>::max() - jump)
            break;
        from += jump;
    }
    return withClient(std::move(out), client);
}

} // namespace store::detail
