/*
 * Sends each line to the sink a test installed, if one is set, and otherwise to syslog at notice
 * level.
 */
#include "Realm/SystemLog.h"

#include <syslog.h>

namespace {

std::function<void(const QString&)>& sink() {
    static std::function<void(const QString&)> current;
    return current;
}

} // namespace

void writeSystemLog(const QString& line) {
    if (sink()) {
        sink()(line);
        return;
    }
    // The "%s" format stops any percent sign in the line from being read as a directive.
    syslog(LOG_NOTICE, "%s", line.toUtf8().constData());
}

void setSystemLogSinkForTesting(std::function<void(const QString&)> newSink) {
    sink() = std::move(newSink);
}
