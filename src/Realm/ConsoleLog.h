#pragma once

#include <QString>

// Writes one diagnostic line on standard output: the one path of the program's own diagnostics,
// from every layer. Diagnostics carry no level and no behaviour.
void logLine(const QString& line);
