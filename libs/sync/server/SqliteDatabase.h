#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace syncserver {

// A failed SQLite call. The server turns it into a 500 answer and rolls the
// request's transaction back, so nothing half-written is acknowledged.
class SqliteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A call that failed because the process may open no more files: closing
// another database can make room for it.
class SqliteOutOfFiles : public SqliteError {
public:
    using SqliteError::SqliteError;
};

class SqliteStatement;

// One SQLite connection in WAL mode with full fsync on commit: the server
// acknowledges a write only after it is on disk.
class SqliteDatabase {
public:
    explicit SqliteDatabase(const std::string& path);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    void exec(const std::string& sql);
    SqliteStatement prepare(const std::string& sql);
    // A statement prepared once per connection and reset for each use; for
    // the statements that every instruction runs.
    SqliteStatement& cached(const std::string& sql);
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::map<std::string, std::unique_ptr<SqliteStatement>> cache_;
};

class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const std::string& sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&&) = delete;
    SqliteStatement(const SqliteStatement&) = delete;

    SqliteStatement& bind(int index, const std::string& value);
    SqliteStatement& bind(int index, std::int64_t value);
    SqliteStatement& bindNull(int index);
    // Steps once; true while a row is available.
    bool step();
    // Steps to completion (statements without rows).
    void run();
    // Whether the query yields a row; leaves the statement reset.
    bool hasRow();
    void reset();

    std::string text(int column) const;
    std::int64_t integer(int column) const;
    bool isNull(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// BEGIN IMMEDIATE on construction; rolls back unless commit() ran.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;
    void commit();

private:
    SqliteDatabase& db_;
    bool done_ = false;
};

} // namespace syncserver
