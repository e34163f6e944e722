#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

namespace store::detail {

// Renames a file that is not a usable database, with its -wal and -shm companions, to
// "<path>.corrupt-<yyyyMMdd-HHmmss>" (with a counter when taken), so that nothing is
// overwritten, and lists the new name in "<path>.moved-aside"; returns the new name of the main
// file, or an empty string when it stayed.
QString moveAside(const QString& path);

// The files that moveAside moved aside from `path` and whose local changes were not read yet,
// oldest first.
QStringList unsalvagedDamagedFiles(const QString& path);
// Notes (in "<path>.salvaged") that the local changes of `damaged` were read.
void markSalvaged(const QString& path, const QStringList& damaged);
// The local changesets of a damaged file that were not discarded yet, as far as SQLite can still
// read them: a JSON array of {"seq", "ops", "client"} ("client" when the file names its sync
// client id), oldest first. Reads only; the file stays as it is.
nlohmann::json salvageChangesets(const QString& damaged);

} // namespace store::detail
