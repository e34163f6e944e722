#pragma once

#include "ChangeInfo.h"

#include <QString>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace store::detail {

class SqliteConnection;
struct ClassInfo;
struct ListInfo;

// The row-level changes of one write transaction. Every change bumps the version of the rows
// it touches (and of the owners of lists that hold a changed row, whose display depends on
// their items), notes what observers need in a ChangeInfo and, for local writes, records the
// sync instruction.
class RowWriter {
public:
    explicit RowWriter(SqliteConnection& db) : db_(db) {}

    void begin(bool recordOps);
    ChangeInfo takeChanges();
    nlohmann::json takeOps();
    bool hasChanges() const { return !changes_.isEmpty(); }

    std::optional<qint64> findRowid(const ClassInfo& cls, const QVariant& primaryKey);
    // The row with that primary key: its rowid, and its columns in `values`.
    std::optional<qint64> findRow(const ClassInfo& cls, const QVariant& primaryKey,
                                  std::vector<QVariant>& values);
    QVariant primaryKey(const ClassInfo& cls, qint64 rowid);

    // `values`: every column, in SQL form.
    std::optional<qint64> insert(const ClassInfo& cls, const std::vector<QVariant>& values);
    // Writes the given columns; only those whose value differs from `current` (the row as
    // read) are written and recorded.
    bool update(const ClassInfo& cls, qint64 rowid, const std::vector<QVariant>& current,
                const std::vector<int>& columns, const std::vector<QVariant>& values);
    // Deletes the row; it leaves every list that held it.
    bool remove(const ClassInfo& cls, qint64 rowid);

    std::vector<qint64> listTargets(const ListInfo& list, qint64 ownerRowid);
    // Appends, or moves an item already in the list to the end.
    bool listAppend(const ClassInfo& owner, const ListInfo& list, const ClassInfo& target,
                    qint64 ownerRowid, qint64 targetRowid);
    bool listRemove(const ClassInfo& owner, const ListInfo& list, const ClassInfo& target,
                    qint64 ownerRowid, qint64 targetRowid);

    QString lastError() const { return error_; }
    // Counts every change made, so that readers can tell their snapshot is stale.
    quint64 mutations() const { return mutations_; }
    // A primary key as the sync client names records: text as it is, a number in JSON.
    static std::string keyText(const nlohmann::json& pk);

private:
    bool fail(const QString& context);
    void bumpOwnersOf(const ClassInfo& cls, qint64 rowid, bool itemLeaves);
    bool bumpRow(const ClassInfo& cls, qint64 rowid);
    void record(nlohmann::json op);
    void recordListOp(const char* op, const ClassInfo& owner, const ListInfo& list,
                      const ClassInfo& target, qint64 ownerRowid, qint64 targetRowid);
    nlohmann::json pkJson(const ClassInfo& cls, const QVariant& pk) const;
    // Remembers (or, when the entry comes back, forgets) that an entry left a list.
    bool noteListRemoval(bool removed, const ClassInfo& owner, const ListInfo& list,
                         const ClassInfo& target, qint64 ownerRowid, qint64 targetRowid);

    SqliteConnection& db_;
    bool recordOps_ = false;
    ChangeInfo changes_;
    nlohmann::json ops_ = nlohmann::json::array();
    QString error_;
    quint64 mutations_ = 0;
};

} // namespace store::detail
