/*
 * Wraps one SQLite connection together with a cache of prepared statements that it owns. prepare
 * hands out a Statement that borrows a cached handle and resets it when the Statement goes out of
 * scope, so each use binds its parameters anew. Every failure goes through noteError, which keeps
 * the error code and message and calls the damage handler on SQLITE_CORRUPT or SQLITE_NOTADB.
 * After retire, prepare and exec refuse all work. close finalizes the cached handles, so no
 * Statement may outlive it.
 */
#include "SqliteConnection.h"

#include <sqlite3.h>

namespace store::detail {

Statement::Statement(Statement&& other) noexcept
    : connection_(other.connection_), stmt_(other.stmt_), failed_(other.failed_) {
    // The moved-from object loses the handle, so only the new object resets it when it goes out of
    // scope.
    other.stmt_ = nullptr;
}

Statement::~Statement() {
    // The handle belongs to the connection's cache, so it is only reset here, never finalized.
    if (stmt_)
        sqlite3_reset(stmt_); // every use binds all parameters anew
}

void Statement::reset() {
    if (stmt_)
        sqlite3_reset(stmt_);
    failed_ = false;
}

void Statement::bindNull(int pos) {
    sqlite3_bind_null(stmt_, pos);
}

void Statement::bindInt(int pos, qint64 value) {
    sqlite3_bind_int64(stmt_, pos, value);
}

void Statement::bindText(int pos, const QString& value) {
    // SQLite takes the length in bytes, which is two per UTF-16 unit. SQLITE_TRANSIENT makes
    // SQLite copy the text, because the converted QString is temporary.
    sqlite3_bind_text16(stmt_, pos, value.utf16(), static_cast<int>(value.size() * 2),
                        SQLITE_TRANSIENT);
}

void Statement::bindText(int pos, const std::string& value) {
    sqlite3_bind_text(stmt_, pos, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

void Statement::bind(int pos, const QVariant& value) {
    // Any type other than null or QString is bound through toLongLong, in line with the integer
    // SQL form.
    if (value.isNull())
        bindNull(pos);
    else if (value.typeId() == QMetaType::QString)
        bindText(pos, value.toString());
    else
        bindInt(pos, value.toLongLong());
}

bool Statement::step() {
    // failed_ stays set until reset(), so after one error every later step returns false at once.
    if (!stmt_ || failed_)
        return false;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    // SQLITE_DONE is the normal end of the rows. Any other code marks the statement failed and
    // reports it to the connection.
    if (rc != SQLITE_DONE) {
        failed_ = true;
        connection_->noteError(QStringLiteral("statement"));
    }
    return false;
}

bool Statement::run() {
    while (step()) {
    }
    // run() is true only for a valid statement whose stepping reached SQLITE_DONE.
    return stmt_ && !failed_;
}

bool Statement::isNull(int col) const {
    return sqlite3_column_type(stmt_, col) == SQLITE_NULL;
}

qint64 Statement::intAt(int col) const {
    return sqlite3_column_int64(stmt_, col);
}

QString Statement::textAt(int col) const {
    // Stored as UTF-8: Qt's decoder is faster than having SQLite translate to UTF-16 first.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    const int bytes = sqlite3_column_bytes(stmt_, col);
    return text ? QString::fromUtf8(text, bytes) : QString();
}

std::string Statement::utf8At(int col) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    const int bytes = sqlite3_column_bytes(stmt_, col);
    return text ? std::string(text, static_cast<std::size_t>(bytes)) : std::string();
}

QVariant Statement::valueAt(int col) const {
    switch (sqlite3_column_type(stmt_, col)) {
    case SQLITE_NULL:
        return {};
    case SQLITE_INTEGER:
        return QVariant(intAt(col));
    // Any column type other than null or integer is read as text.
    default:
        return QVariant(textAt(col));
    }
}

SqliteConnection::~SqliteConnection() {
    close();
}

bool SqliteConnection::open(const QString& path) {
    const QByteArray utf8 = path.toUtf8();
    const int rc =
        sqlite3_open_v2(utf8.constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // The error is noted before close(), while the handle still exists and sqlite3_errmsg can
        // describe it.
        noteError(QStringLiteral("open"));
        close();
        return false;
    }
    // With extended codes off, sqlite3_errcode returns primary codes. noteError depends on this to
    // match SQLITE_CORRUPT and SQLITE_NOTADB exactly.
    sqlite3_extended_result_codes(db_, 0);
    return true;
}

void SqliteConnection::close() {
    for (auto& entry : cache_)
        sqlite3_finalize(entry.second);
    cache_.clear();
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

bool SqliteConnection::refuseWhenRetired() {
    if (!retired_)
        return false;
    lastError_ = retiredReason_;
    lastErrorCode_ = SQLITE_CORRUPT;
    return true;
}

void SqliteConnection::retire(const QString& reason) {
    if (db_ && !retired_) {
        // Closing the last connection of a WAL database deletes its -wal and -shm by name, which
        // would now be the new file's.
        int persist = 1;
        // Persisting the WAL keeps the close from deleting the -wal and -shm files.
        sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    }
    retired_ = true;
    retiredReason_ = reason;
}

Statement SqliteConnection::prepare(const std::string& sql) {
    if (refuseWhenRetired())
        return Statement(*this, nullptr);
    auto found = cache_.find(sql);
    // The cache is keyed by the exact SQL text, so the same query written with different spacing
    // gets its own entry.
    if (found != cache_.end())
        return Statement(*this, found->second);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                           SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        noteError(QStringLiteral("prepare"));
        sqlite3_finalize(stmt);
        return Statement(*this, nullptr);
    }
    cache_.emplace(sql, stmt);
    return Statement(*this, stmt);
}

Statement SqliteConnection::prepare(const std::string& sql, sqlite3_stmt*& slot) {
    if (refuseWhenRetired())
        return Statement(*this, nullptr);
    // A slot that is already filled is used directly, with no cache lookup.
    if (slot)
        return Statement(*this, slot);
    auto found = cache_.find(sql);
    if (found == cache_.end()) {
        // When fresh goes out of scope it only resets the new handle; the handle stays in the
        // cache and is looked up again.
        Statement fresh = prepare(sql);
        if (!fresh.isValid())
            return fresh;
        found = cache_.find(sql);
    }
    slot = found->second;
    return Statement(*this, slot);
}

bool SqliteConnection::exec(const std::string& sql) {
    if (refuseWhenRetired())
        return false;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        noteError(QStringLiteral("exec"));
        return false;
    }
    return true;
}

bool SqliteConnection::run(const std::string& sql) {
    Statement st = prepare(sql);
    return st.run();
}

qint64 SqliteConnection::lastInsertRowid() const {
    return sqlite3_last_insert_rowid(db_);
}

int SqliteConnection::changes() const {
    return sqlite3_changes(db_);
}

void SqliteConnection::noteError(const QString& context) {
    // Without a handle there is no errmsg, so the code becomes SQLITE_CANTOPEN and the message
    // comes from sqlite3_errstr.
    lastErrorCode_ = db_ ? sqlite3_errcode(db_) : SQLITE_CANTOPEN;
    lastError_ = context + QStringLiteral(": ") +
                 QString::fromUtf8(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(lastErrorCode_));
    if ((lastErrorCode_ == SQLITE_CORRUPT || lastErrorCode_ == SQLITE_NOTADB) && !retired_ &&
        onDamage_) {
        // The handler is copied before the call, so it stays alive even if the call retires the
        // connection or replaces onDamage_. Once the connection is retired, the check above stops
        // any further calls.
        auto handler = onDamage_; // may retire this connection
        handler();
    }
}

} // namespace store::detail
