#pragma once

#include "ChangeInfo.h"
#include "CollectionDiff.h"
#include "RowWriter.h"
#include "SqliteConnection.h"
#include "StoredSchema.h"

#include "store/CollectionChange.h"
#include "store/Result.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QObject;
class QTimer;

namespace store {
class Object;
class ObjectSchema;
} // namespace store

namespace store::detail {

class Predicate;
class RecordSlots;
struct Query;
struct QueryShape;

// The state shared by every handle on one file through one connection: the connection, the
// schema, the write transaction, and the observers with their change tracking. Main thread only.
class RealmCore : public std::enable_shared_from_this<RealmCore> {
public:
    enum class OpenResult { Ok, NotOurs, Failed };

    explicit RealmCore(QString path);
    ~RealmCore();
    RealmCore(const RealmCore&) = delete;
    RealmCore& operator=(const RealmCore&) = delete;

    OpenResult open(QString* error);
    OpenResult registerTypes(const std::vector<const ObjectSchema*>& types, QString* error);

    const QString& path() const { return path_; }
    const StoredSchema& storedSchema() const { return schema_; }
    SqliteConnection& db() { return db_; }
    RowWriter& writer() { return writer_; }

    // The stored class, looked up again in the file when another connection added it.
    const ClassInfo* classInfo(const std::string& name);
    // The stored class of a record type opened with this database; null (and lastError) if not.
    const ClassInfo* classFor(const ObjectSchema& schema);

    void setError(const QString& error) { lastError_ = error; }
    const QString& lastError() const { return lastError_; }
    // The outcome of one step of a write (add, remove, list change): a failed step fails the
    // whole write transaction it ran in.
    Result<void> stepResult(bool ok);
    bool writeFailed() const { return writeFailed_; }

    // From a successful open on: a damage report of SQLite on any statement moves the file
    // aside and retires every connection to it in this process.
    void watchForDamage();
    bool wasMovedAside() const { return movedAside_; }
    // Commits that record a larger changeset fail (0: no limit); the smallest limit of the
    // configurations that share this core applies.
    void limitChangesets(std::size_t maxBytes);

    // Changes whenever what queries read may have changed (a write here, or a commit by any other
    // connection).
    struct Stamp {
        quint64 local = 0;
        qint64 data = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp stamp();

    std::shared_ptr<const Predicate> predicate(const ClassInfo& cls, const QString& text,
                                               QString* error);
    // The shape cached under `key`, made by `describe` (which fills it in) the first time.
    std::shared_ptr<const QueryShape> shape(const std::string& key,
                                            const std::function<void(QueryShape&)>& describe);

    // Reads the row into `record` and binds it; false when the row is gone or the read failed
    // (then `failed` is set, when given).
    bool readRecord(const ClassInfo& cls, const ObjectSchema& schema, qint64 rowid, Object& record,
                    bool* failed = nullptr);
    // Reads the rows into the sink's slots 0..n-1 with one query; a row that is gone leaves its
    // slot as is. False when the read failed.
    bool readRecords(const ClassInfo& cls, const ObjectSchema& schema, const qint64* rowids,
                     std::size_t n, RecordSlots& sink);
    // Fills `record` from a result row whose columns start at `firstColumn` (rowid before them).
    void fillRecord(const ObjectSchema& schema, const Statement& row, int firstColumn,
                    Object& record);

    // Write transactions; at most one open per file in this process.
    bool beginWrite(bool recordOps);
    bool commitWrite();
    // Notes this copy's local change just recorded in the history (under the rowid last
    // inserted) as the origin of the fields it writes.
    bool noteLocalOrigins(const nlohmann::json& ops);
    // The write a field's value now comes from (none: unknown); the one it replaces is kept among
    // the field's replaced writes when the new one is newer (not a value sent again, which may
    // be older than the one it replaces).
    bool setFieldOrigin(const std::string& className, const std::string& pk,
                        const std::string& field,
                        const std::optional<std::pair<std::string, qint64>>& origin,
                        bool replacesNewer = true);
    void rollbackWrite();
    bool inWrite() const { return inWrite_; }

    // Observation of query results and of local commits.
    quint64 addObserver(std::shared_ptr<const Query> query,
                        std::function<void(const CollectionChange&)> handler);
    quint64 addCommitObserver(std::function<void()> handler);
    void removeObserver(quint64 id);
    // A commit through another connection of this process.
    void receiveChanges(const ChangeInfo& changes, bool recordedChangeset);

    bool fetchRows(const Query& query, std::vector<RowEntry>& rows);

private:
    struct Observer {
        std::shared_ptr<const Query> query;
        std::function<void(const CollectionChange&)> handler;
        std::function<void()> commitHandler;
        bool initialized = false;
        std::vector<RowEntry> rows;
        std::unordered_map<qint64, int> positions; // built on demand
    };

    bool initializeFile(QString* error);
    // A new file in place of a damaged one notes so, with the damaged file's local changes.
    bool takeOverFromDamaged(QString* error);
    OpenResult checkStructure(QString* error);
    void handleDamage();
    void retire(const QString& reason);
    // Ends the write on this core; a retired core no longer speaks for the path, which may be
    // a new file's by now.
    void leaveWrite();
    bool loadStoredSchema(QString* error);
    qint64 dataVersion();
    void scheduleFlush();
    void flush();
    void poll();
    void updatePolling();
    void deliver(quint64 id, const CollectionChange& change);
    bool refreshObserver(Observer& observer, const ChangeInfo& changes, CollectionChange& change);

    QString path_;
    SqliteConnection db_;
    StoredSchema schema_;
    std::unordered_map<std::string, const ObjectSchema*> typed_;
    std::unordered_set<const ObjectSchema*> typedSet_;
    std::unordered_map<std::string, std::shared_ptr<const Predicate>> predicates_;
    std::unordered_map<std::string, std::shared_ptr<const QueryShape>> shapes_;
    RowWriter writer_;
    bool inWrite_ = false;
    bool writeFailed_ = false;
    bool movedAside_ = false;
    std::size_t maxChangesetBytes_ = 0;
    quint64 localCounter_ = 0;
    QString lastError_;

    std::map<quint64, Observer> observers_;
    quint64 nextObserverId_ = 1;
    ChangeInfo pending_;
    bool pendingLocalCommit_ = false;
    bool flushScheduled_ = false;
    qint64 lastSeenDataVersion_ = 0;
    std::unique_ptr<QObject> context_; // delivers queued calls on the main thread
    QTimer* pollTimer_ = nullptr;      // child of context_
};

} // namespace store::detail
