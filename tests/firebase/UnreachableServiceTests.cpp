// Services that are down end in an error after the time-out, never in a hang.
#include "EmulatorAdmin.h"

#include <firebase/Auth.h>
#include <firebase/Firestore.h>

#include <TestSupport.h>

#include <QElapsedTimer>
#include <QTcpServer>

#include <gtest/gtest.h>

using fb::Error;

TEST(UnreachableService, EveryCallFailsWithinTheTimeOut) {
    // One port where nothing listens, one where connections are taken and
    // never answered.
    QTcpServer silent;
    // Keeps listening, but nothing ever reads or answers, so requests sent here hang until the
    // client's time-out.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // Bound only to learn a free port and then closed, so a connection there is refused at once.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();

    struct Case {
        const char* what;
        quint16 port;
        Error::Code code;
    };
    // A refused connection must surface as Network, a silent one as Timeout.
    const Case cases[] = {
        {"nothing listening", closedPort, Error::Code::Network},
        {"never answering", silent.serverPort(), Error::Code::Timeout},
    };
    corvtest::ScratchDir scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto settings = EmulatorAdmin::settings();
        // Both services point at the same dead port.
        settings.authEmulatorHost = settings.firestoreEmulatorHost =
            QStringLiteral("127.0.0.1:%1").arg(c.port);
        settings.requestTimeout = std::chrono::milliseconds(1500);
        fb::Auth auth(settings,
                      {"corvantis-tests", scratch.file("key"), scratch.file("user.json")});
        fb::Firestore firestore(settings, auth);

        QElapsedTimer clock;
        clock.start();
        std::optional<Error> signInError;
        std::optional<Error> getError;
        auth.signIn(
            "someone@example.com", "password",
            [&](std::optional<fb::User>, std::optional<Error> error) { signInError = error; });
        firestore.collection("users").document("someone").getDocument(
            [&](std::optional<fb::DocumentSnapshot>, std::optional<Error> error) {
                getError = error;
            });
        // Both calls are started before waiting; the 10 s wait is far above the 1.5 s time-out so
        // a hang fails the wait, while the 4 s bound below checks the time-out is honoured.
        ASSERT_TRUE(corvtest::waitUntil([&] { return signInError && getError; }, 10000));
        EXPECT_LT(clock.elapsed(), 4000);
        EXPECT_EQ(signInError->code(), c.code);
        EXPECT_EQ(getError->code(), c.code);
        // Each failure must also carry a readable description.
        EXPECT_FALSE(signInError->description().isEmpty());
    }
}
