/*
 * Wraps the SQLite C API in three owners. SqliteDatabase holds one connection, opened on a file
 * created with private permissions, in WAL mode with full sync. SqliteStatement holds one prepared
 * statement tied to that connection, and SqliteTransaction brackets work in BEGIN IMMEDIATE and
 * COMMIT, or else ROLLBACK. Every failing call goes through fail, which throws SqliteOutOfFiles
 * when the process has no descriptors left and SqliteError otherwise.
 */
#include "SqliteDatabase.h"

#include "PrivateFiles.h"

#include <cerrno>
#include <cstring>

namespace syncserver {

namespace {

// Masking with 0xff reduces an extended result code to its primary code, so every CANTOPEN variant
// matches.
bool outOfFiles(sqlite3* db) {
    const int system = db ? sqlite3_system_errno(db) : 0;
    return db && (sqlite3_errcode(db) & 0xff) == SQLITE_CANTOPEN &&
           (system == EMFILE || system == ENFILE);
}

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    // A null handle means sqlite3_open_v2 could not allocate one at all.
    const std::string message = what + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    if (outOfFiles(db))
        throw SqliteOutOfFiles(message);
    throw SqliteError(message);
}

} // namespace

SqliteDatabase::SqliteDatabase(const std::string& path) {
    // SQLite would make a new file 0644 less the umask; its -wal, -shm and
    // journal files take the database file's mode, so they are 0600 too.
    if (const int failed = createPrivateFile(path); failed != 0) {
        const std::string message = "cannot create " + path + ": " + std::strerror(failed);
        if (failed == EMFILE || failed == ENFILE)
            throw SqliteOutOfFiles(message);
        throw SqliteError(message);
    }
    try {
        if (sqlite3_open_v2(path.c_str(), &db_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                            nullptr) != SQLITE_OK)
            fail(db_, "cannot open " + path);
        // Waits up to 5000 ms for another connection's lock before a call fails with SQLITE_BUSY.
        sqlite3_busy_timeout(db_, 5000);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
    } catch (...) {
        // No destructor runs for a constructor that throws: the file it opened is closed here.
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
}

SqliteDatabase::~SqliteDatabase() {
    // Cached statements are finalized first, because sqlite3_close refuses to close a connection
    // with unfinalized statements.
    cache_.clear();
    sqlite3_close(db_);
}

void SqliteDatabase::exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The error text is freed unread; fail takes sqlite3_errmsg instead.
        sqlite3_free(error);
        fail(db_, sql);
    }
}

SqliteStatement SqliteDatabase::prepare(const std::string& sql) {
    return {db_, sql};
}

// One statement exists per SQL text, owned by the map. A second caller with the same text gets the
// same statement, with its state and bindings cleared.
SqliteStatement& SqliteDatabase::cached(const std::string& sql) {
    auto& slot = cache_[sql];
    if (!slot)
        slot = std::make_unique<SqliteStatement>(db_, sql);
    slot->reset();
    return *slot;
}

SqliteStatement::SqliteStatement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK)
        fail(db, sql);
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_), stmt_(other.stmt_) {
    // A null stmt_ makes the moved-from destructor's finalize a no-op.
    other.stmt_ = nullptr;
}

SqliteStatement& SqliteStatement::bind(int index, const std::string& value) {
    // With SQLITE_TRANSIENT, SQLite copies the text, so `value` may go away right after the bind.
    if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        fail(db_, "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
        fail(db_, "bind");
    return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK)
        fail(db_, "bind");
    return *this;
}

bool SqliteStatement::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // fail never returns, so no value is needed after it.
    fail(db_, sqlite3_sql(stmt_));
}

void SqliteStatement::run() {
    while (step()) {
    }
    reset();
}

bool SqliteStatement::hasRow() {
    const bool found = step();
    reset();
    return found;
}

void SqliteStatement::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::string SqliteStatement::text(int column) const {
    auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    // A NULL column gives an empty string; isNull tells it apart from ''. The byte count keeps any
    // embedded NULs.
    return data ? std::string(data, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
                : std::string();
}

std::int64_t SqliteStatement::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

SqliteTransaction::SqliteTransaction(SqliteDatabase& db) : db_(db) {
    db_.exec("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    // Errors are ignored so that a destructor never throws.
    if (!done_)
        sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit() {
    db_.exec("COMMIT");
    // Set only after COMMIT succeeds: a failed COMMIT throws and still leaves the rollback to the
    // destructor.
    done_ = true;
}

} // namespace syncserver
