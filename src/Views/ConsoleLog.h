#pragma once

#include <QString>

// Writes one diagnostic line on standard output. Diagnostics carry no level and no behaviour.
void logLine(const QString& line);
