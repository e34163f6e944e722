/*
 * Checks SingleInstance in a scratch folder. The first start is Primary. A second start with the
 * same name and folder returns HandedOff and makes the first instance emit showRequested. A socket
 * file left over from a crashed run does not prevent this. Once the primary is destroyed, a new
 * start becomes Primary again.
 */
#include "appkit/SingleInstance.h"

#include "TestSupport.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using appkit::SingleInstance;

namespace {

// Starts the running instance in `folder`, then a second launch, which must hand off to it.
void expectSecondLaunchHandsOff(const QString& folder) {
    SingleInstance running("corvantis", folder);
    ASSERT_EQ(running.start(), SingleInstance::Role::Primary);
    QSignalSpy shown(&running, &SingleInstance::showRequested);

    SingleInstance second("corvantis", folder);
    EXPECT_EQ(second.start(), SingleInstance::Role::HandedOff);
    // The request can arrive after start returns, so the test waits for the signal instead of
    // checking at once.
    EXPECT_TRUE(corvtest::waitUntil([&] { return shown.count() == 1; }));
}

} // namespace

TEST(SingleInstance, ASecondLaunchAsksTheRunningOneToShowItself) {
    corvtest::ScratchDir dir;
    expectSecondLaunchHandsOff(dir.path());
}

TEST(SingleInstance, ASocketLeftByACrashedInstanceDoesNotStopTheNextOne) {
    corvtest::ScratchDir dir;
    QFile leftOver(dir.file("corvantis.socket"));
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    leftOver.close();
    expectSecondLaunchHandsOff(dir.path());
}

TEST(SingleInstance, TheNextLaunchAfterTheRunningOneEndedIsTheRunningOne) {
    corvtest::ScratchDir dir;
    {
        SingleInstance first("corvantis", dir.path());
        ASSERT_EQ(first.start(), SingleInstance::Role::Primary);
    }
    SingleInstance next("corvantis", dir.path());
    EXPECT_EQ(next.start(), SingleInstance::Role::Primary);
}
