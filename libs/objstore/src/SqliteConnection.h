#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace store::detail {

class SqliteConnection;

// A cached prepared statement in use: bound, stepped, and reset when it goes out of scope so
// that no read transaction stays open behind the caller's back.
class Statement {
public:
    Statement(SqliteConnection& connection, sqlite3_stmt* stmt)
        : connection_(&connection), stmt_(stmt) {}
    Statement(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    Statement& operator=(Statement&&) = delete;
    ~Statement();

    bool isValid() const { return stmt_ != nullptr; }

    // 1-based positions, as in SQLite.
    void bindNull(int pos);
    void bindInt(int pos, qint64 value);
    void bindText(int pos, const QString& value);
    void bindText(int pos, const std::string& value);
    // A QVariant already converted to its SQL form (null, integer or string).
    void bind(int pos, const QVariant& value);

    // True while a row is available; errors end stepping and are kept in error().
    bool step();
    bool run(); // steps to the end; false on error
    bool failed() const { return failed_; }
    // Makes the statement ready to be bound and stepped again.
    void reset();

    bool isNull(int col) const;
    qint64 intAt(int col) const;
    QString textAt(int col) const;
    std::string utf8At(int col) const;
    QVariant valueAt(int col) const; // null, qint64 or QString

private:
    SqliteConnection* connection_;
    sqlite3_stmt* stmt_;
    bool failed_ = false;
};

// One SQLite connection with a cache of prepared statements keyed by their SQL text.
class SqliteConnection {
public:
    SqliteConnection() = default;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    ~SqliteConnection();

    bool open(const QString& path);
    void close();
    sqlite3* handle() const { return db_; }

    // A prepared statement, or an invalid one (see lastError()).
    Statement prepare(const std::string& sql);
    // The same, remembered in `slot` by a caller that uses it often.
    Statement prepare(const std::string& sql, sqlite3_stmt*& slot);
    // Runs one or more statements without results.
    bool exec(const std::string& sql);
    // Runs one statement without results, prepared once (for the frequent ones).
    bool run(const std::string& sql);
    qint64 lastInsertRowid() const;
    int changes() const;

    QString lastError() const { return lastError_; }
    int lastErrorCode() const { return lastErrorCode_; }
    void noteError(const QString& context);

    // Called (once per error) when SQLite reports the file damaged (SQLITE_CORRUPT or
    // SQLITE_NOTADB) on any statement.
    void onDamage(std::function<void()> handler) { onDamage_ = std::move(handler); }
    // From now on every statement fails with `reason`; the files are left alone when the
    // connection closes (they were moved aside, and new files may take their names).
    void retire(const QString& reason);
    bool isRetired() const { return retired_; }

private:
    bool refuseWhenRetired();

    sqlite3* db_ = nullptr;
    std::function<void()> onDamage_;
    bool retired_ = false;
    QString retiredReason_;
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
    QString lastError_;
    int lastErrorCode_ = 0;
};

} // namespace store::detail
