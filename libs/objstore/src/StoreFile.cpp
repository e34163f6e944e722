#include "StoreFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace store::detail {

namespace {

QString salvageRecord(const QString& path) {
    return path + QStringLiteral(".salvaged");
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

} // namespace

QString moveAside(const QString& path) {
    const QString stem = path + QStringLiteral(".corrupt-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = stem;
    for (int n = 1; QFile::exists(target) || QFile::exists(target + QStringLiteral("-wal")); ++n)
        target = stem + QStringLiteral("-%1").arg(n);
    if (!QFile::rename(path, target))
        return {};
    for (const char* suffix : {"-wal", "-shm"})
        if (QFile::exists(path + QLatin1String(suffix)))
            QFile::rename(path + QLatin1String(suffix), target + QLatin1String(suffix));
    return target;
}

QStringList unsalvagedDamagedFiles(const QString& path) {
    const QFileInfo info(path);
    QStringList read;
    QFile record(salvageRecord(path));
    if (record.open(QIODevice::ReadOnly))
        read = QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList found;
    for (const QFileInfo& entry :
         info.dir().entryInfoList({info.fileName() + QStringLiteral(".corrupt-*")}, QDir::Files)) {
        const QString name = entry.fileName();
        if (name.endsWith(QLatin1String("-wal")) || name.endsWith(QLatin1String("-shm")) ||
            read.contains(name))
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
    QFile record(salvageRecord(path));
    if (!record.open(QIODevice::Append))
        return;
    for (const QString& file : damaged)
        record.write((QFileInfo(file).fileName() + QLatin1Char('\n')).toUtf8());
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
    qint64 last = discarded;
    if (Stmt scan = prepare(db.get(), "SELECT seq, changeset FROM _history WHERE seq > ? "
                                      "ORDER BY seq")) {
        sqlite3_bind_int64(scan.get(), 1, discarded);
        while (sqlite3_step(scan.get()) == SQLITE_ROW) {
            last = sqlite3_column_int64(scan.get(), 0);
            take(out, last, sqlite3_column_text(scan.get(), 1),
                 sqlite3_column_bytes(scan.get(), 1));
        }
    }
    // A damaged page can end the scan early: what lies beyond it may still be read one by one.
    const qint64 highest = integer(db.get(), "SELECT MAX(seq) FROM _history", last + 256);
    Stmt one = prepare(db.get(), "SELECT changeset FROM _history WHERE seq = ?");
    for (qint64 seq = last + 1; one && seq <= highest; ++seq) {
        sqlite3_reset(one.get());
        sqlite3_bind_int64(one.get(), 1, seq);
        if (sqlite3_step(one.get()) == SQLITE_ROW)
            take(out, seq, sqlite3_column_text(one.get(), 0), sqlite3_column_bytes(one.get(), 0));
    }
    return out;
}

} // namespace store::detail
