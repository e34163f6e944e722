#pragma once

#include <QString>

namespace synctest {

// Copies a whole SQLite database as one consistent snapshot, into a file that may be open
// elsewhere (its readers then see the copied state, as after a restore from a backup).
bool copyDatabase(const QString& from, const QString& to);
// Copies a folder with everything in it (a stopped server's data folder).
bool copyFolder(const QString& from, const QString& to);

} // namespace synctest
