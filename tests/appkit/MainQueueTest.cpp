/*
 * Checks the timing helpers. afterDelay runs its function once, no sooner than the delay, and not
 * at all once its context object is destroyed. repeatEvery returns a timer parented to the
 * context, which stops with it. onApplicationBecameActive fires only on a change to the active
 * state.
 */
#include "appkit/MainQueue.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

TEST(MainQueue, RunsLaterOnceAndNotAfterItsContextIsGone) {
    QObject context;
    int runs = 0;
    QElapsedTimer clock;
    clock.start();
    appkit::afterDelay(100, &context, [&] { ++runs; });
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(corvtest::waitUntil([&] { return runs == 1; }));
    // Five milliseconds of slack under the 100 ms delay allow for coarse timer resolution.
    EXPECT_GE(clock.elapsed(), 95);

    auto gone = std::make_unique<QObject>();
    appkit::afterDelay(10, gone.get(), [&] { ++runs; });
    gone.reset();
    corvtest::spin(50);
    EXPECT_EQ(runs, 1);
}

TEST(MainQueue, RepeatsUntilItsContextIsGone) {
    auto context = std::make_unique<QObject>();
    int runs = 0;
    QTimer* timer = appkit::repeatEvery(10, context.get(), [&] { ++runs; });
    EXPECT_EQ(timer->parent(), context.get());
    ASSERT_TRUE(corvtest::waitUntil([&] { return runs >= 3; }));
    context.reset();
    const int seen = runs;
    corvtest::spin(50);
    EXPECT_EQ(runs, seen);
}

TEST(MainQueue, TellsWhenTheApplicationBecomesActive) {
    QObject context;
    int activations = 0;
    appkit::onApplicationBecameActive(&context, [&] { ++activations; });
    // The platform reports state changes through this signal; here the test plays the platform.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    // The inactive state before this must not count, so exactly one activation is expected.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(activations, 1);
}
