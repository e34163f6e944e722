#pragma once

#include <QString>

namespace corvtest {

// Runs one SQL statement on the database file at `path` through a connection of its own.
[[nodiscard]] bool execSql(const QString& path, const char* sql);

// Overwrites the first page of `table` in the store file at `path`, as a failing disk would:
// the log is checkpointed first so that the damaged page is the one read next, and a commit
// afterwards makes the open connections read the file again.
[[nodiscard]] bool damageTable(const QString& path, const QString& table);

} // namespace corvtest
