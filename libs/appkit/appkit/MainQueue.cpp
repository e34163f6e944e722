/*
 * Wraps Qt timers and the application-state signal so that callers can schedule main-thread work
 * tied to a context object's lifetime. Each helper connects with `context` as the receiver, so Qt
 * drops the work once that object is destroyed.
 */
#include "appkit/MainQueue.h"

#include <QGuiApplication>
#include <QTimer>

namespace appkit {

void afterDelay(int ms, QObject* context, std::function<void()> work) {
    QTimer::singleShot(ms, context, std::move(work));
}

QTimer* repeatEvery(int ms, QObject* context, std::function<void()> work) {
    // Parenting the timer to `context` makes `context` delete it, which ends the repetition. The
    // caller may also stop or delete the returned timer earlier.
    auto* timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, context, std::move(work));
    timer->start(ms);
    return timer;
}

QMetaObject::Connection onApplicationBecameActive(QObject* context, std::function<void()> work) {
    return QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, context,
                            [work = std::move(work)](Qt::ApplicationState state) {
                                // Other state changes (inactive, hidden, suspended) are ignored,
                                // so the work runs only on the switch to active.
                                if (state == Qt::ApplicationActive)
                                    work();
                            });
}

} // namespace appkit
