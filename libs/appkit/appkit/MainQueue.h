#pragma once

#include <QMetaObject>

#include <functional>

class QObject;
class QTimer;

namespace appkit {

// Runs `work` once, `ms` milliseconds from now on the main thread, unless `context` is gone by
// then.
void afterDelay(int ms, QObject* context, std::function<void()> work);

// Runs `work` every `ms` milliseconds until `context` is gone; the timer belongs to `context`.
QTimer* repeatEvery(int ms, QObject* context, std::function<void()> work);

// Runs `work` each time the application becomes the active one (also at launch), until
// `context` is gone.
QMetaObject::Connection onApplicationBecameActive(QObject* context, std::function<void()> work);

} // namespace appkit
