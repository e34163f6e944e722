/*
 * Helpers that let tests drive the Qt event loop and time themselves. waitUntil and spin pump
 * events in slices of at most 10 ms, with 1 ms sleeps between them. AnimationClock installs itself
 * as the process's animation driver, so animation time moves only when advance is called.
 * fireTimer and ScratchDir give a timer's timeout on demand and a throwaway folder.
 */
#include "TestSupport.h"

#include <QDir>
#include <QEventLoop>
#include <QThread>
#include <QTimerEvent>

namespace corvtest {

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents does not run deferred deletions here, so objects passed to deleteLater are
        // destroyed in this call and a condition on their destruction can come true.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

void spin(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

AnimationClock::AnimationClock() {
    install();
    keeper_.setDuration(1000);
    // A loop count of -1 repeats without end, so keeper_ runs for the whole life of the clock.
    keeper_.setLoopCount(-1);
    keeper_.start();
    // advance(0) lets keeper_ join the running animations before any test animation starts.
    advance(0);
}

AnimationClock::~AnimationClock() {
    keeper_.stop();
    uninstall();
}

void AnimationClock::advance(int ms) {
    // A started animation joins the running ones through two posted calls.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    now_ += ms;
    QAnimationDriver::advance();
}

bool fireTimer(QTimer* timer) {
    if (!timer || !timer->isActive())
        return false;
    // A timer event carrying the timer's id makes QTimer react as if its interval had passed.
    QTimerEvent timeout(timer->timerId());
    QCoreApplication::sendEvent(timer, &timeout);
    return true;
}

// QTemporaryDir replaces the XXXXXX with random characters.
ScratchDir::ScratchDir() : dir_(QDir::home().filePath("scratch-XXXXXX")) {}

} // namespace corvtest
