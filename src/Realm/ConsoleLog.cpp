#include "Realm/ConsoleLog.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

void logLine(const QString& line) {
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    // A list of thousands of rows logs thousands of lines: they leave in one write when control
    // returns to the event loop rather than in one each.
    static bool flushScheduled = false;
    if (!QCoreApplication::instance()) {
        std::fflush(stdout);
    } else if (!flushScheduled) {
        flushScheduled = true;
        QTimer::singleShot(0, QCoreApplication::instance(), [] {
            flushScheduled = false;
            std::fflush(stdout);
        });
    }
}
