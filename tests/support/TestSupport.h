#pragma once

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariantAnimation>

#include <functional>

namespace corvtest {

// Spins the event loop until `done` holds or `timeoutMs` passes; returns
// whether it held. Tests wait on conditions, never on fixed sleeps.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// Runs the event loop for `ms` milliseconds, for the rare check that nothing
// more arrives.
void spin(int ms);

// Drives every animation of the process while it lives: their time stands still until advance()
// moves it on, so a test reads an animation's values at the moments it chooses, without waiting
// and whatever the machine's speed.
class AnimationClock : public QAnimationDriver {
public:
    AnimationClock();
    ~AnimationClock() override;
    AnimationClock(const AnimationClock&) = delete;
    AnimationClock& operator=(const AnimationClock&) = delete;

    // Lets the animations started since the last call begin, then moves time on by `ms`.
    void advance(int ms);

    qint64 elapsed() const override { return now_; }

private:
    qint64 now_ = 0;
    // Runs as long as the clock, so that Qt never stops and restarts the clock between
    // animations (a restart reads the wall clock).
    QVariantAnimation keeper_;
};

// Fires a running timer now, as its timeout does (a single-shot timer stops); false when the timer
// is not running.
bool fireTimer(QTimer* timer);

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
