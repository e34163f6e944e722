#include "RealmCore.h"

#include "CoreRegistry.h"
#include "Logging.h"
#include "ObjectAccess.h"
#include "Predicate.h"
#include "Query.h"
#include "SqlValue.h"
#include "StoreFile.h"

#include "store/ObjectSchema.h"
#include "store/SyncMeta.h"
#include "store/detail/ResultsBase.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QTimer>
#include <QtDebug>

#include <sqlite3.h>

#include <algorithm>
#include <charconv>

namespace store::detail {

namespace {

// open() accepts an existing file only when its _meta format and version rows equal kFormat and
// kVersion exactly.
constexpr const char* kFormat = "corvantis-objstore";
// The records this file held and saw deleted (here or by another machine), by class and primary
// key: one short row per deleted record, so that a sync client that starts anew after the
// server lost changes can delete again what it knows was deleted, and nothing else.
constexpr const char* kTombstones = "_tombstones (class TEXT NOT NULL, pk TEXT NOT NULL, "
                                    "PRIMARY KEY (class, pk)) WITHOUT ROWID";
// Likewise the list entries it held and saw removed, while they stay removed here.
constexpr const char* kListRemovals =
    "_list_removals (class TEXT NOT NULL, pk TEXT NOT NULL, prop TEXT NOT NULL, target TEXT NOT "
    "NULL, PRIMARY KEY (class, pk, prop, target)) WITHOUT ROWID";
// Which change wrote each field's value, by the client id and seq it was first made under
// (this copy's own, or one received): a sync client that starts anew tells by it whether the
// server's value for the field is one this copy's value replaced.
constexpr const char* kFieldOrigins =
    "_field_origins (class TEXT NOT NULL, pk TEXT NOT NULL, field TEXT NOT NULL, client TEXT NOT "
    "NULL, seq INTEGER NOT NULL, PRIMARY KEY (class, pk, field)) WITHOUT ROWID";
// The writes whose value a field held here and lost to a newer one (or that a pending local
// change of the field hid when they came): this copy's value is newer than each of them.
constexpr const char* kFieldReplaced =
    "_field_replaced (class TEXT NOT NULL, pk TEXT NOT NULL, field TEXT NOT NULL, client TEXT NOT "
    "NULL, seq INTEGER NOT NULL, PRIMARY KEY (class, pk, field, client, seq)) WITHOUT ROWID";
// How many of a field's replaced writes are kept.
constexpr int kReplacedKept = 32;
constexpr const char* kVersion = "1";
// While any query observer exists, the data version is checked this often (in milliseconds) for
// commits by other connections.
constexpr int kPollIntervalMs = 50;
// Other connections' locks are waited on for up to this many milliseconds before a statement fails
// as busy.
constexpr int kBusyTimeoutMs = 5000;

} // namespace

RealmCore::RealmCore(QString path) : path_(std::move(path)), writer_(db_) {}

// Rolling back an open write also clears the registry's writing flag for the path through
// leaveWrite.
RealmCore::~RealmCore() {
    if (inWrite_) {
        db_.exec("ROLLBACK");
        leaveWrite();
    }
}

// A moved-aside core has already been forgotten by the registry, so its writing flag is not
// touched.
void RealmCore::leaveWrite() {
    inWrite_ = false;
    if (!movedAside_)
        CoreRegistry::instance().setWriting(path_, false);
}

// NotOurs means the file exists but is not a usable store, and Realm::open then moves it aside.
// Failed leaves the file alone. An empty database becomes a new store; an existing one must pass
// the format check, the structure check and the schema load, and must have its required tables.
RealmCore::OpenResult RealmCore::open(QString* error) {
    if (!QDir().mkpath(QFileInfo(path_).absolutePath())) {
        *error = QStringLiteral("cannot create the folder of the file");
        return OpenResult::Failed;
    }
    if (QFileInfo(path_).isDir()) {
        *error = QStringLiteral("the path is a folder");
        return OpenResult::Failed;
    }
    if (!db_.open(path_)) {
        *error = db_.lastError();
        return OpenResult::Failed;
    }
    sqlite3_busy_timeout(db_.handle(), kBusyTimeoutMs);
    registerPredicateFunctions(db_.handle());

    // Listing the tables is the first read of the file. SQLITE_NOTADB or SQLITE_CORRUPT here marks
    // a foreign or damaged file. Any other error, such as a lock held too long, is just Failed.
    std::vector<std::string> tables;
    {
        Statement st = db_.prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
        while (st.isValid() && st.step())
            tables.push_back(st.utf8At(0));
        if (!st.isValid() || st.failed()) {
            *error = db_.lastError();
            const int code = db_.lastErrorCode();
            return code == SQLITE_NOTADB || code == SQLITE_CORRUPT ? OpenResult::NotOurs
                                                                   : OpenResult::Failed;
        }
    }
    // A file with no tables is new: it gets the store's tables, then inherits what can be salvaged
    // from earlier damaged files at the path.
    if (tables.empty()) {
        if (!initializeFile(error) || !takeOverFromDamaged(error))
            return OpenResult::Failed;
    } else if (std::find(tables.begin(), tables.end(), "_meta") == tables.end()) {
        *error = QStringLiteral("the file holds tables of another program");
        return OpenResult::NotOurs;
    } else {
        std::string format, version;
        Statement st =
            db_.prepare("SELECT key, value FROM _meta WHERE key IN ('format', 'version')");
        while (st.isValid() && st.step())
            (st.utf8At(0) == "format" ? format : version) = st.utf8At(1);
        if (format != kFormat || version != kVersion) {
            *error = QStringLiteral("the file is not a store of this program's format %1")
                         .arg(QLatin1String(kVersion));
            return OpenResult::NotOurs;
        }
    }
    // A file created just now has nothing to check, so quick_check runs only on files that already
    // had tables.
    if (!tables.empty()) {
        const OpenResult checked = checkStructure(error);
        if (checked != OpenResult::Ok)
            return checked;
    }
    // An unreadable or absent schema is treated as not this program's file.
    if (!loadStoredSchema(error))
        return OpenResult::NotOurs;
    // The tables.size() test skips files created just now, which have both tables.
    for (const char* table : {"_history", "_syncmeta"})
        if (tables.size() && std::find(tables.begin(), tables.end(), table) == tables.end()) {
            *error = QStringLiteral("the file lacks the table %1").arg(QLatin1String(table));
            return OpenResult::NotOurs;
        }
    // Files made before deletions were remembered get the table of them, empty.
    if (!db_.exec(std::string("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA "
                              "foreign_keys = ON; CREATE TABLE IF NOT EXISTS ") +
                  kTombstones + "; CREATE TABLE IF NOT EXISTS " + kListRemovals +
                  "; CREATE TABLE IF NOT EXISTS " + kFieldOrigins +
                  "; CREATE TABLE IF NOT EXISTS " + kFieldReplaced)) {
        *error = db_.lastError();
        return OpenResult::Failed;
    }
    // Files made before changesets kept their first client id and seq get the column, empty.
    {
        Statement st =
            db_.prepare("SELECT COUNT(*) FROM pragma_table_info('_history') WHERE name = 'origin'");
        if (!st.isValid() || !st.step() ||
            (st.intAt(0) == 0 && !db_.exec("ALTER TABLE _history ADD COLUMN origin TEXT"))) {
            *error = db_.lastError();
            return OpenResult::Failed;
        }
    }
    // This sets the baseline for poll(), so commits made before opening are never reported as
    // changes.
    lastSeenDataVersion_ = dataVersion();
    return OpenResult::Ok;
}

// quick_check(1) reports at most one problem, so a single step gives the verdict: "ok" means
// usable, any other text is the damage description.
RealmCore::OpenResult RealmCore::checkStructure(QString* error) {
    // quick_check reads every page once and checks the b-trees' structure, but not that indexes
    // match their tables (that is integrity_check, several times dearer).
    Statement st = db_.prepare("PRAGMA quick_check(1)");
    if (st.isValid() && st.step()) {
        const std::string verdict = st.utf8At(0);
        if (verdict == "ok")
            return OpenResult::Ok;
        *error = QStringLiteral("the file is damaged: ") + QString::fromStdString(verdict);
        return OpenResult::NotOurs;
    }
    *error = db_.lastError();
    const int code = db_.lastErrorCode();
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT ? OpenResult::NotOurs
                                                           : OpenResult::Failed;
}

// The callback holds only a weak pointer, so it never keeps the core alive. weak_from_this needs
// the core to be owned by a shared_ptr, as open() arranges with make_shared.
void RealmCore::watchForDamage() {
    std::weak_ptr<RealmCore> weak = weak_from_this();
    db_.onDamage([weak] {
        if (auto core = weak.lock())
            core->handleDamage();
    });
}

// The other cores on the path are collected before the registry forgets it, because afterwards
// they can no longer be found. movedAside_ is set before the move, so leaveWrite stops touching
// the registry. Every core on the path is then retired with the same message.
void RealmCore::handleDamage() {
    if (movedAside_)
        return;
    const QString reason = db_.lastError();
    CoreRegistry& registry = CoreRegistry::instance();
    std::vector<std::shared_ptr<RealmCore>> cores = registry.othersOn(path_, this);
    registry.forget(path_);
    movedAside_ = true;
    const QString movedTo = moveAside(path_);
    const QString outcome = movedTo.isEmpty() ? QStringLiteral("it could not be moved aside")
                                              : QStringLiteral("moved it aside to ") + movedTo;
    qCWarning(lcStore).noquote()
        << QStringLiteral("store: %1 is damaged (%2); %3").arg(path_, reason, outcome);
    const QString failure =
        QStringLiteral("the database file was damaged (%1); %2")
            .arg(reason,
                 movedTo.isEmpty() ? outcome : QStringLiteral("it was moved to ") + movedTo);
    retire(failure);
    for (const auto& other : cores)
        other->retire(failure);
}

// After retiring, an open write is marked as failed, so runWrite rolls it back instead of
// committing.
void RealmCore::retire(const QString& reason) {
    movedAside_ = true;
    db_.retire(reason);
    lastError_ = reason;
    if (inWrite_)
        writeFailed_ = true;
}

// On success returns an empty result. On failure marks any open write as failed and returns the
// stored last error.
Result<void> RealmCore::stepResult(bool ok) {
    if (ok)
        return {};
    if (inWrite_)
        writeFailed_ = true;
    return Failure{lastError_};
}

// Zero means no limit. For example, limits of 0, then 5000, then 1000 leave 1000, and a later 5000
// leaves it unchanged.
void RealmCore::limitChangesets(std::size_t maxBytes) {
    if (maxBytes && (!maxChangesetBytes_ || maxBytes < maxChangesetBytes_))
        maxChangesetBytes_ = maxBytes;
}

// Every table and the meta rows are created inside one BEGIN IMMEDIATE ... COMMIT. A failure
// part-way rolls back, so the file stays without tables. The schema starts as an empty class list.
bool RealmCore::initializeFile(QString* error) {
    const std::string sql =
        std::string("PRAGMA journal_mode = WAL; BEGIN IMMEDIATE;"
                    "CREATE TABLE _meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                    "CREATE TABLE _history (seq INTEGER PRIMARY KEY, "
                    "changeset TEXT NOT NULL, origin TEXT);"
                    "CREATE TABLE ") +
        kTombstones + "; CREATE TABLE " + kListRemovals + "; CREATE TABLE " + kFieldOrigins +
        "; CREATE TABLE " + kFieldReplaced +
        ";"
        "CREATE TABLE _syncmeta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
        "INSERT INTO _meta VALUES ('format', '" +
        kFormat + "'), ('version', '" + kVersion + "'), ('schema', '{\"classes\":[]}'); COMMIT;";
    if (!db_.exec(sql)) {
        *error = db_.lastError();
        db_.exec("ROLLBACK");
        return false;
    }
    return true;
}

// Changesets salvaged from each not-yet-salvaged damaged file are gathered into one array. They
// are stored in _syncmeta with the last damaged file as restoringFrom. The files are marked as
// salvaged only after that insert succeeds, so a failure leaves them for the next new file.
bool RealmCore::takeOverFromDamaged(QString* error) {
    const QStringList damaged = unsalvagedDamagedFiles(path_);
    if (damaged.isEmpty())
        return true;
    nlohmann::json recovered = nlohmann::json::array();
    for (const QString& file : damaged)
        for (nlohmann::json& changeset : salvageChangesets(file))
            recovered.push_back(std::move(changeset));
    Statement st = db_.prepare("INSERT INTO _syncmeta (key, value) VALUES (?, ?), (?, ?)");
    // The comma expression binds all four values before run() executes.
    if (!st.isValid() ||
        (st.bindText(1, std::string(syncmeta::restoringFrom)), st.bindText(2, damaged.last()),
         st.bindText(3, std::string(syncmeta::recoveredChanges)), st.bindText(4, recovered.dump()),
         !st.run())) {
        *error = db_.lastError();
        return false;
    }
    markSalvaged(path_, damaged);
    qCWarning(lcStore).noquote()
        << QStringLiteral("store: %1 is made anew in place of the damaged %2; %3 local changes "
                          "that had not reached the server were recovered from it")
               .arg(path_, damaged.join(QStringLiteral(", ")))
               .arg(recovered.size());
    return true;
}

// Replaces the in-memory schema with the one stored in _meta. Both an absent row and unparsable
// JSON fail.
bool RealmCore::loadStoredSchema(QString* error) {
    Statement st = db_.prepare("SELECT value FROM _meta WHERE key = 'schema'");
    if (!st.isValid() || !st.step()) {
        *error = QStringLiteral("the file has no schema");
        return false;
    }
    const nlohmann::json description = nlohmann::json::parse(st.utf8At(0), nullptr, false);
    if (description.is_discarded()) {
        *error = QStringLiteral("the file's schema is unreadable");
        return false;
    }
    return schema_.load(description, error);
}

// Names starting with '_' are refused, and so is a primary key that is not a string or integer.
// The stored schema is reloaded under BEGIN IMMEDIATE, so classes another connection added are
// seen before comparing. Classes already stored must match; new ones contribute DDL. The schema
// row is updated before the DDL runs, and both commit together. Types are remembered only after
// the commit succeeds.
RealmCore::OpenResult RealmCore::registerTypes(const std::vector<const ObjectSchema*>& types,
                                               QString* error) {
    // When every type is already registered on this core, including an empty list, no transaction
    // is opened.
    if (std::all_of(types.begin(), types.end(), [&](auto* t) { return typedSet_.count(t) > 0; }))
        return OpenResult::Ok;
    if (inWrite_) {
        *error = QStringLiteral("record classes cannot be added inside a write transaction");
        return OpenResult::Failed;
    }
    for (const ObjectSchema* type : types) {
        const Property* pk = type->property(type->primaryKey());
        if (type->className().empty() || type->className()[0] == '_' || !pk ||
            (pk->type != PropertyType::String && pk->type != PropertyType::Int)) {
            *error = QStringLiteral("class %1 needs a name and a string or integer primary key")
                         .arg(QString::fromStdString(type->className()));
            return OpenResult::Failed;
        }
    }
    if (!db_.exec("BEGIN IMMEDIATE")) {
        *error = db_.lastError();
        return OpenResult::Failed;
    }
    // Another connection may have added classes since this one read the schema.
    if (!loadStoredSchema(error)) {
        db_.exec("ROLLBACK");
        return OpenResult::NotOurs;
    }
    std::string ddl;
    for (const ObjectSchema* type : types) {
        if (schema_.find(type->className())) {
            const QString mismatch = schema_.mismatch(*type);
            if (!mismatch.isEmpty()) {
                *error = mismatch;
                db_.exec("ROLLBACK");
                return OpenResult::NotOurs;
            }
        } else {
            ddl += schema_.add(*type);
        }
    }
    // This check runs after all adds, so classes in the same call may refer to each other.
    for (const ObjectSchema* type : types)
        for (const Property& p : type->properties())
            if ((p.type == PropertyType::List || p.type == PropertyType::LinkingObjects) &&
                !schema_.find(p.targetSchema().className())) {
                *error = QStringLiteral("%1.%2 refers to class %3, which is not in the database")
                             .arg(QString::fromStdString(type->className()),
                                  QString::fromStdString(p.name),
                                  QString::fromStdString(p.targetSchema().className()));
                db_.exec("ROLLBACK");
                return OpenResult::Failed;
            }
    if (!ddl.empty()) {
        Statement st = db_.prepare("UPDATE _meta SET value = ? WHERE key = 'schema'");
        bool ok = st.isValid();
        if (ok) {
            st.bindText(1, schema_.description().dump());
            ok = st.run();
        }
        if (!ok || !db_.exec(ddl)) {
            *error = db_.lastError();
            db_.exec("ROLLBACK");
            return OpenResult::Failed;
        }
    }
    if (!db_.exec("COMMIT")) {
        *error = db_.lastError();
        db_.exec("ROLLBACK");
        return OpenResult::Failed;
    }
    for (const ObjectSchema* type : types) {
        typed_[type->className()] = type;
        typedSet_.insert(type);
    }
    return OpenResult::Ok;
}

// On a miss the stored schema is reloaded, since another connection may have added the class. A
// load error just leaves the result null.
const ClassInfo* RealmCore::classInfo(const std::string& name) {
    if (const ClassInfo* found = schema_.find(name))
        return found;
    QString ignored;
    loadStoredSchema(&ignored);
    return schema_.find(name);
}

// Only classes registered on this core are served. Otherwise the error is stored and null is
// returned.
const ClassInfo* RealmCore::classFor(const ObjectSchema& schema) {
    if (!typedSet_.count(&schema)) {
        lastError_ = QStringLiteral("class %1 was not opened with this database")
                         .arg(QString::fromStdString(schema.className()));
        return nullptr;
    }
    return schema_.find(schema.className());
}

qint64 RealmCore::dataVersion() {
    Statement st = db_.prepare("PRAGMA data_version");
    return st.isValid() && st.step() ? st.intAt(0) : 0;
}

// The pair moves on with this core's commits, rollbacks, received changes and polled outside
// commits, with the writer's mutations, and with the file's data version.
RealmCore::Stamp RealmCore::stamp() {
    return {localCounter_ + writer_.mutations(), dataVersion()};
}

// The cache key is the class name and the text joined by a newline. Failed parses are not cached,
// so each call reports its error again.
std::shared_ptr<const Predicate> RealmCore::predicate(const ClassInfo& cls, const QString& text,
                                                      QString* error) {
    std::string key = cls.name;
    key += '\n';
    key += text.toStdString();
    auto found = predicates_.find(key);
    if (found != predicates_.end())
        return found->second;
    auto parsed = Predicate::parse(text, cls, error);
    if (parsed)
        predicates_.emplace(std::move(key), parsed);
    return parsed;
}

// describe runs only the first time a key is seen. The shape is then finished and cached for the
// core's life, together with the statements it prepares later.
std::shared_ptr<const QueryShape>
RealmCore::shape(const std::string& key, const std::function<void(QueryShape&)>& describe) {
    auto found = shapes_.find(key);
    if (found != shapes_.end())
        return found->second;
    auto made = std::make_shared<QueryShape>();
    describe(*made);
    made->key = key;
    // The statement slots start empty, so the first prepare of each statement fills them.
    made->rowsStatement = made->countStatement = made->firstStatement = nullptr;
    made->finish();
    return shapes_.emplace(key, std::move(made)).first->second;
}

// Returns false with *failed untouched when no row has that rowid. *failed is set, along with the
// error, only when SQL itself fails. Columns are read from index 0, and the record is then tied to
// this core and rowid.
bool RealmCore::readRecord(const ClassInfo& cls, const ObjectSchema& schema, qint64 rowid,
                           Object& record, bool* failed) {
    Statement st = db_.prepare(cls.selectByRowid);
    if (!st.isValid() || (st.bindInt(1, rowid), !st.step())) {
        if (!st.isValid() || st.failed()) {
            lastError_ = db_.lastError();
            if (failed)
                *failed = true;
        }
        return false;
    }
    fillRecord(schema, st, 0, record);
    ObjectAccess::manage(record, shared_from_this(), schema, rowid);
    return true;
}

// For rowids {12, 7} the text is [12,7]. selectByRowids yields the array index, then the rowid,
// then the columns, and the index picks the slot. Indexes outside 0..n-1 are skipped. Slots whose
// rowid has no row keep the default object that resize gave them.
bool RealmCore::readRecords(const ClassInfo& cls, const ObjectSchema& schema, const qint64* rowids,
                            std::size_t n, RecordSlots& sink) {
    sink.resize(n);
    if (n == 0)
        return true;
    // The rowids go in as one JSON array; its element index says where each row belongs.
    std::string list;
    list.reserve(n * 8 + 2);
    list += '[';
    // 24 bytes hold any 64-bit integer's digits and sign.
    char digits[24];
    for (std::size_t k = 0; k < n; ++k) {
        if (k)
            list += ',';
        const auto end = std::to_chars(digits, digits + sizeof digits, rowids[k]).ptr;
        list.append(digits, end);
    }
    list += ']';
    Statement st = db_.prepare(cls.selectByRowids);
    if (!st.isValid()) {
        // An SQLite without JSON functions: one query per row still reads them all.
        bool failed = false;
        for (std::size_t k = 0; k < n && !failed; ++k)
            readRecord(cls, schema, rowids[k], sink.at(k), &failed);
        return !failed;
    }
    st.bindText(1, list);
    const std::shared_ptr<RealmCore> self = shared_from_this();
    while (st.step()) {
        const qint64 k = st.intAt(0);
        if (k < 0 || static_cast<std::size_t>(k) >= n)
            continue;
        Object& record = sink.at(static_cast<std::size_t>(k));
        fillRecord(schema, st, 2, record);
        ObjectAccess::manage(record, self, schema, st.intAt(1));
    }
    if (st.failed()) {
        lastError_ = db_.lastError();
        return false;
    }
    return true;
}

// Columns are taken in the order of the schema's scalar properties, so the select must list them
// in that same order.
void RealmCore::fillRecord(const ObjectSchema& schema, const Statement& row, int firstColumn,
                           Object& record) {
    int col = firstColumn;
    for (const Property& p : schema.properties())
        if (p.isScalar())
            p.set(record, sqlToMember(p.type, row, col++));
}

// With replacesNewer, the field's current origin, unless it equals the new one, is first copied to
// _field_replaced, and that list is trimmed. Then the origin is set, or deleted when origin is
// empty.
bool RealmCore::setFieldOrigin(const std::string& className, const std::string& pk,
                               const std::string& field,
                               const std::optional<std::pair<std::string, qint64>>& origin,
                               bool replacesNewer) {
    Statement replaced = db_.prepare(
        "INSERT OR IGNORE INTO _field_replaced (class, pk, field, client, seq) SELECT class, pk, "
        "field, client, seq FROM _field_origins WHERE class = ? AND pk = ? AND field = ? AND NOT "
        "(client = ? AND seq = ?)");
    Statement set = db_.prepare(origin ? "INSERT OR REPLACE INTO _field_origins (class, pk, field, "
                                         "client, seq) VALUES (?, ?, ?, ?, ?)"
                                       : "DELETE FROM _field_origins WHERE class = ? AND pk = ? "
                                         "AND field = ?");
    // The newest few are what a recovery names; a field edited for years keeps no more.
    Statement oldest = db_.prepare(
        "DELETE FROM _field_replaced WHERE class = ?1 AND pk = ?2 AND field = ?3 AND seq < (SELECT "
        "seq FROM _field_replaced WHERE class = ?1 AND pk = ?2 AND field = ?3 ORDER BY seq DESC "
        "LIMIT 1 OFFSET " +
        std::to_string(kReplacedKept - 1) + ")");
    if (!replaced.isValid() || !set.isValid() || !oldest.isValid())
        return false;
    // oldest uses only the numbered ?1 to ?3, so the loop skips the client and seq for it.
    for (Statement* st : {&replaced, &set, &oldest}) {
        st->bindText(1, className);
        st->bindText(2, pk);
        st->bindText(3, field);
        if (st == &oldest)
            continue;
        st->bindText(4, origin ? origin->first : std::string());
        if (st == &replaced || origin)
            st->bindInt(5, origin ? origin->second : 0);
    }
    // replaced runs before set, so the old origin is copied before set overwrites or deletes it.
    // The trim follows the copy.
    return (!replacesNewer || (replaced.run() && oldest.run())) && set.run();
}

// seq is the rowid of the last insert on this connection, so this must run right after
// commitWrite's _history insert. Every field of every op that has a fields object gets that
// origin, or loses its origin when no client id is stored yet.
bool RealmCore::noteLocalOrigins(const nlohmann::json& ops) {
    // Under the client id the change goes up under; none yet: its origin is not known.
    std::optional<std::string> client;
    {
        Statement id = db_.prepare("SELECT value FROM _syncmeta WHERE key = 'client_id'");
        if (!id.isValid())
            return false;
        if (id.step())
            client = id.utf8At(0);
    }
    const qint64 seq = sqlite3_last_insert_rowid(db_.handle());
    for (const nlohmann::json& op : ops) {
        const nlohmann::json& fields = op.value("fields", nlohmann::json());
        if (!fields.is_object())
            continue;
        const std::string cls = op.value("class", std::string());
        const std::string pk = RowWriter::keyText(op.value("pk", nlohmann::json()));
        for (const auto& [field, value] : fields.items())
            if (!setFieldOrigin(cls, pk, field,
                                client ? std::optional(std::pair{*client, seq}) : std::nullopt))
                return false;
    }
    return true;
}

// Refuses when this core, or any other core in the registry on the path, is already writing. BEGIN
// IMMEDIATE takes the file's write lock at once, waiting up to the busy timeout.
bool RealmCore::beginWrite(bool recordOps) {
    CoreRegistry& registry = CoreRegistry::instance();
    if (inWrite_ || registry.isWriting(path_)) {
        lastError_ = QStringLiteral("a write transaction is already open on this database");
        return false;
    }
    if (!db_.run("BEGIN IMMEDIATE")) {
        lastError_ = db_.lastError();
        return false;
    }
    inWrite_ = true;
    writeFailed_ = false;
    registry.setWriting(path_, true);
    writer_.begin(recordOps);
    return true;
}

// Ops and changes are taken from the writer before anything else. A changeset whose JSON is larger
// than the limit rolls back the whole write; for example, 1500 bytes against a limit of 1000.
// After COMMIT the changes go to this core's pending set and to every other core on the path.
bool RealmCore::commitWrite() {
    nlohmann::json ops = writer_.takeOps();
    ChangeInfo changes = writer_.takeChanges();
    bool recorded = false;
    if (!ops.empty()) {
        const std::string text = ops.dump();
        if (maxChangesetBytes_ && text.size() > maxChangesetBytes_) {
            lastError_ = QStringLiteral("the change is too large to be synchronised (%1 bytes; at "
                                        "most %2 bytes in one write)")
                             .arg(text.size())
                             .arg(maxChangesetBytes_);
            rollbackWrite();
            return false;
        }
        // Not AUTOINCREMENT, which would dirty one more page on every commit; discarding keeps
        // the newest row, so the next number is still above every number handed out.
        Statement st = db_.prepare("INSERT INTO _history (seq, changeset) VALUES "
                                   "((SELECT IFNULL(MAX(seq), 0) + 1 FROM _history), ?)");
        // The history row and the field origins belong to the same transaction as the data, so a
        // failure in either undoes the whole write.
        if (!st.isValid() || (st.bindText(1, text), !st.run()) || !noteLocalOrigins(ops)) {
            lastError_ = db_.lastError();
            rollbackWrite();
            return false;
        }
        recorded = true;
    }
    if (!db_.run("COMMIT")) {
        lastError_ = db_.lastError();
        rollbackWrite();
        return false;
    }
    leaveWrite();
    ++localCounter_;
    // A write that changed nothing and recorded no changeset notifies no one.
    if (changes.isEmpty() && !recorded)
        return true;
    pending_.merge(changes);
    pendingLocalCommit_ = pendingLocalCommit_ || recorded;
    scheduleFlush();
    for (const auto& other : CoreRegistry::instance().othersOn(path_, this))
        other->receiveChanges(changes, recorded);
    return true;
}

// Does nothing without an open write. The writer's ops and changes are dropped so they cannot leak
// into the next write. The counter moves, so stamps taken during the write no longer match.
void RealmCore::rollbackWrite() {
    if (!inWrite_)
        return;
    db_.run("ROLLBACK");
    writer_.takeOps();
    writer_.takeChanges();
    leaveWrite();
    ++localCounter_;
}

// Changes committed by another core on the same path. They are merged like local ones, and a
// recorded changeset also wakes commit observers here.
void RealmCore::receiveChanges(const ChangeInfo& changes, bool recordedChangeset) {
    ++localCounter_;
    pending_.merge(changes);
    pendingLocalCommit_ = pendingLocalCommit_ || recordedChangeset;
    scheduleFlush();
}

// The observer starts uninitialized; the flush scheduled here reads its first rows and delivers
// them as initial. Adding a query observer also starts polling.
quint64 RealmCore::addObserver(std::shared_ptr<const Query> query,
                               std::function<void(const CollectionChange&)> handler) {
    const quint64 id = nextObserverId_++;
    Observer& observer = observers_[id];
    observer.query = std::move(query);
    observer.handler = std::move(handler);
    updatePolling();
    scheduleFlush();
    return id;
}

// A commit observer has no query. flush() calls it only when a changeset was recorded, by this
// core or another on the path.
quint64 RealmCore::addCommitObserver(std::function<void()> handler) {
    const quint64 id = nextObserverId_++;
    Observer& observer = observers_[id];
    observer.commitHandler = std::move(handler);
    observer.initialized = true;
    return id;
}

void RealmCore::removeObserver(quint64 id) {
    observers_.erase(id);
    updatePolling();
}

// At most one flush is queued at a time. The queued call runs on the event loop of context_'s
// thread, and does nothing if the core is gone by then.
void RealmCore::scheduleFlush() {
    if (flushScheduled_)
        return;
    if (!context_)
        context_ = std::make_unique<QObject>();
    flushScheduled_ = true;
    std::weak_ptr<RealmCore> weak = weak_from_this();
    QMetaObject::invokeMethod(
        context_.get(),
        [weak] {
            if (auto core = weak.lock())
                core->flush();
        },
        Qt::QueuedConnection);
}

// Polling runs only while at least one observer has a query; commit observers alone do not start
// it.
void RealmCore::updatePolling() {
    const bool wanted = std::any_of(observers_.begin(), observers_.end(),
                                    [](const auto& o) { return o.second.query != nullptr; });
    if (wanted && !pollTimer_) {
        if (!context_)
            context_ = std::make_unique<QObject>();
        pollTimer_ = new QTimer(context_.get());
        pollTimer_->setInterval(kPollIntervalMs);
        std::weak_ptr<RealmCore> weak = weak_from_this();
        QObject::connect(pollTimer_, &QTimer::timeout, context_.get(), [weak] {
            if (auto core = weak.lock())
                core->poll();
        });
        // The baseline is reset when polling starts, so commits made while no one polled are not
        // reported as changes.
        lastSeenDataVersion_ = dataVersion();
        pollTimer_->start();
    } else if (!wanted && pollTimer_) {
        delete pollTimer_;
        pollTimer_ = nullptr;
    }
}

// Skipped during this core's own write. A changed version cannot say what changed, so pending
// becomes unknown and every query observer re-reads.
void RealmCore::poll() {
    if (inWrite_)
        return;
    const qint64 version = dataVersion();
    if (version == lastSeenDataVersion_)
        return;
    lastSeenDataVersion_ = version;
    pending_.unknown = true;
    ++localCounter_;
    scheduleFlush();
}

// The prepared statement is kept in the shape's rowsStatement slot and reused by later calls.
bool RealmCore::fetchRows(const Query& query, std::vector<RowEntry>& rows) {
    Statement st = db_.prepare(query.shape->sqlRows, query.shape->rowsStatement);
    if (!st.isValid())
        return false;
    query.bind(st);
    rows.clear();
    while (st.step())
        rows.push_back({st.intAt(0), st.intAt(1)});
    return !st.failed();
}

// When the order may have changed, the rows are read again and diffed, and the position index is
// dropped. Otherwise only rows of the touched class that this observer holds are checked: a
// changed _v version records that row's index as a modification. The indexes are sorted before
// delivery.
bool RealmCore::refreshObserver(Observer& observer, const ChangeInfo& changes,
                                CollectionChange& change) {
    const Query& query = *observer.query;
    if (query.mayReorder(changes)) {
        std::vector<RowEntry> rows;
        if (!fetchRows(query, rows))
            return false;
        change = diffRows(observer.rows, rows);
        observer.rows = std::move(rows);
        observer.positions.clear();
        return true;
    }
    // Same rows in the same order: only versions can have moved on.
    change.type = CollectionChange::Type::update;
    const ClassInfo& cls = *query.shape->cls;
    auto touched = changes.classes.find(cls.name);
    if (touched == changes.classes.end())
        return true;
    // The rowid-to-index map is built once, on first need, and lasts until the next full re-read.
    if (observer.positions.empty() && !observer.rows.empty()) {
        observer.positions.reserve(observer.rows.size());
        for (int i = 0; i < int(observer.rows.size()); ++i)
            observer.positions.emplace(observer.rows[std::size_t(i)].rowid, i);
    }
    Statement st = db_.prepare(cls.selectVersion);
    if (!st.isValid())
        return false;
    for (qint64 rowid : touched->second.rows) {
        auto found = observer.positions.find(rowid);
        if (found == observer.positions.end())
            continue;
        st.bindInt(1, rowid);
        if (st.step()) {
            RowEntry& entry = observer.rows[std::size_t(found->second)];
            if (entry.version != st.intAt(0)) {
                entry.version = st.intAt(0);
                change.modifications.push_back(found->second);
            }
        }
        // Resetting lets the one prepared statement serve every touched rowid.
        st.reset();
    }
    std::sort(change.modifications.begin(), change.modifications.end());
    return true;
}

// The pending changes are taken at the start, so changes arriving during delivery schedule the
// next flush. For an unknown change the baseline moves, so poll() does not report the same outside
// commit again. Ids are copied first because handlers may add or remove observers; removed ones
// are skipped.
void RealmCore::flush() {
    flushScheduled_ = false;
    auto self = shared_from_this(); // handlers may drop the last handle
    const ChangeInfo changes = std::exchange(pending_, {});
    const bool localCommit = std::exchange(pendingLocalCommit_, false);
    if (changes.unknown)
        lastSeenDataVersion_ = dataVersion();

    std::vector<quint64> ids;
    for (const auto& [id, observer] : observers_)
        ids.push_back(id);
    for (quint64 id : ids) {
        auto found = observers_.find(id);
        if (found == observers_.end())
            continue;
        Observer& observer = found->second;
        if (!observer.query) {
            if (localCommit) {
                // Calling a copy keeps the handler alive even if it removes its own observer.
                auto handler = observer.commitHandler;
                handler();
            }
            continue;
        }
        CollectionChange change;
        if (!observer.query->error.isEmpty()) {
            change.type = CollectionChange::Type::error;
            change.error = observer.query->error;
        } else if (!observer.initialized) {
            if (fetchRows(*observer.query, observer.rows)) {
                observer.initialized = true;
                change.type = CollectionChange::Type::initial;
            } else {
                change.type = CollectionChange::Type::error;
                change.error = db_.lastError();
            }
        } else if (changes.isEmpty()) {
            continue;
        } else if (!refreshObserver(observer, changes, change)) {
            change.type = CollectionChange::Type::error;
            change.error = db_.lastError();
        } else if (change.deletions.empty() && change.insertions.empty() &&
                   change.modifications.empty()) {
            continue;
        }
        deliver(id, change);
    }
}

// An error ends the observation before the handler runs, so each error is delivered once, and
// polling stops if no query observer is left.
void RealmCore::deliver(quint64 id, const CollectionChange& change) {
    auto found = observers_.find(id);
    if (found == observers_.end())
        return;
    // A copy: the handler may end its own observation.
    auto handler = found->second.handler;
    if (change.type == CollectionChange::Type::error) {
        observers_.erase(found);
        updatePolling();
    }
    handler(change);
}

} // namespace store::detail
