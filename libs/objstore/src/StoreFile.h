#pragma once

#include <QString>

namespace store::detail {

// Renames a file that is not a usable database, with its -wal and -shm companions, to
// "<path>.corrupt-<yyyyMMdd-HHmmss>" (with a counter when taken), so that nothing is
// overwritten; returns the new name of the main file, or an empty string when it stayed.
QString moveAside(const QString& path);

} // namespace store::detail
