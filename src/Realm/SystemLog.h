#pragma once

#include <QString>

#include <functional>

// One line to the system log (syslog(3)). Tests put a sink in its place: the system log lies
// outside the process.
void writeSystemLog(const QString& line);
void setSystemLogSinkForTesting(std::function<void(const QString&)> sink);
