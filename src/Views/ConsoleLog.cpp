/*
 * Writes the line as UTF-8 with a newline and flushes at once, so each line appears even if the
 * program stops right after.
 */
#include "Views/ConsoleLog.h"

#include <cstdio>

void logLine(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
