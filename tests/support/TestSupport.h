#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QTemporaryDir>

#include <functional>

namespace corvtest {

// Spins the event loop until `done` holds or `timeoutMs` passes; returns
// whether it held. Tests wait on conditions, never on fixed sleeps.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// Runs the event loop for `ms` milliseconds, for the rare check that nothing
// more arrives.
void spin(int ms);

// A fresh folder under the test's HOME, removed when the object dies.
class ScratchDir {
public:
    ScratchDir();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

} // namespace corvtest
