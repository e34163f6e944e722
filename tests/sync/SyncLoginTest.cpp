// The sync login as the account session uses it.
#include "SyncDevice.h"
#include "SyncServerProcess.h"

#include "SyncRecords.h"
#include <TestSupport.h>
#include <client/SyncLogin.h>
#include <client/SyncManager.h>
#include <client/SyncTls.h>
#include <client/SyncUser.h>

#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using syncclient::SyncCredentials;
using syncclient::SyncError;
using syncclient::SyncUser;
using synctest::SyncDevice;
using synctest::SyncServerProcess;

namespace {

// Starts one sync server for the whole suite, trusts its certificate authority, and checks account
// login against it. Registering and then logging in again yield the same identity, with a token
// file that group and others cannot read. Refused credentials return coded errors and leave the
// current user in place. Unreachable, silent, untrusted and plain-http servers fail with distinct
// codes. Logging out drops the user and its sessions. The logIn helper starts logInSyncUser and
// waits for its completion, and TearDown ends every process-wide session after each test. A
// separate suite runs its own server with a short token lifetime and checks that an expired access
// token gets refreshed.
class SyncLoginTest : public ::testing::Test {
protected:
    // Runs once, before the first test. If the start fails, the setup is aborted and the server's
    // log is printed. The CA is trusted before any login, because untrusted servers fail with the
    // tls code.
    static void SetUpTestSuite() {
        server_ = new SyncServerProcess(synctest::servedSchemaArguments());
        ASSERT_TRUE(server_->start()) << server_->log().toStdString();
        syncclient::setTrustedCaForTesting(server_->caPem());
    }
    // The manager is shared by the whole process, so without this a session from one test would
    // keep its database and its connection into the next test.
    void TearDown() override { syncclient::SyncManager::shared().endAll(); }
    // Resetting the pointer after the delete leaves no dangling server for a later suite.
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    // Runs the login with a short time-out and waits for its completion.
    static std::optional<SyncError> logIn(const QString& url, const SyncCredentials& credentials,
                                          int timeoutMs = 5000) {
        // The completion writes done and failure by reference, so it has to run before this frame
        // returns, and waitUntil polls for that.
        bool done = false;
        std::optional<SyncError> failure;
        syncclient::logInSyncUser(credentials, url, timeoutMs,
                                  [&](std::shared_ptr<SyncUser>, std::optional<SyncError> error) {
                                      done = true;
                                      failure = error;
                                  });
        // The completion has to arrive later, not from inside logInSyncUser; done still being
        // false here shows that.
        EXPECT_FALSE(done) << "the completion ran inside the call";
        // Waits 5000 ms longer than the login's own time-out (10000 ms for the default of 5000),
        // so a login that times out still reports before the wait ends.
        EXPECT_TRUE(corvtest::waitUntil([&] { return done; }, timeoutMs + 5000));
        // An empty optional means the login succeeded.
        return failure;
    }

    // Shared by every test in the suite; it is created in SetUpTestSuite and deleted in
    // TearDownTestSuite.
    static SyncServerProcess* server_;
};

SyncServerProcess* SyncLoginTest::server_ = nullptr;

TEST_F(SyncLoginTest, RegistersThenLogsInAsTheSameUser) {
    SyncDevice device;
    // The last argument true asks for a registration, as the user_exists refusal in the next test
    // also shows.
    ASSERT_EQ(device.logIn(*server_, "ann@example.com", "uid-ann", true), std::nullopt);
    auto user = SyncUser::current();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userName(), "ann@example.com");
    const QString identity = user->identity();
    EXPECT_FALSE(identity.isEmpty());
    // The token file's path is derived from the identity. It has to exist after login and carry
    // none of the group or other permission bits.
    const QFileInfo tokens(syncclient::SyncUserTokens::fileFor(identity));
    EXPECT_TRUE(tokens.exists());
    const auto groupOrOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                               QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_FALSE(tokens.permissions() & groupOrOthers) << "the tokens are readable by others";

    // A plain login with false has to land on the identity the registration created.
    ASSERT_EQ(device.logIn(*server_, "ann@example.com", "uid-ann", false), std::nullopt);
    EXPECT_EQ(SyncUser::current()->identity(), identity);
    // A registration whose answer was lost is asked for again: same account.
    ASSERT_EQ(device.logIn(*server_, "ann@example.com", "uid-ann", true), std::nullopt);
    EXPECT_EQ(SyncUser::current()->identity(), identity);
}

TEST_F(SyncLoginTest, RefusedCredentialsGiveAnErrorAndKeepTheUser) {
    SyncDevice device;
    // Ben is registered first, so each refusal can be checked against an existing current user.
    ASSERT_EQ(device.logIn(*server_, "ben@example.com", "uid-ben", true), std::nullopt);
    const QString identity = SyncUser::current()->identity();
    struct Refusal {
        const char* name;
        SyncCredentials credentials;
        const char* code;
        int status;
    };
    const std::vector<Refusal> refusals{
        {"wrong password", SyncCredentials::usernamePassword("ben@example.com", "guess", false),
         "invalid_credentials", 401},
        {"unknown user", SyncCredentials::usernamePassword("nobody@example.com", "x", false),
         "invalid_credentials", 401},
        {"taken name, other password",
         SyncCredentials::usernamePassword("ben@example.com", "other", true), "user_exists", 409},
    };
    // Each refusal needs the server's code, its HTTP status and a non-empty description, and
    // SyncUser::current() must still be ben afterwards.
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const auto error = logIn(server_->baseUrl(), refusal.credentials);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, refusal.code);
        EXPECT_EQ(error->httpStatus, refusal.status);
        EXPECT_FALSE(error->description.isEmpty());
        EXPECT_EQ(SyncUser::current()->identity(), identity);
    }
}

TEST_F(SyncLoginTest, UnreachableSilentOrUntrustedServersFailWithinTheTimeout) {
    // Listening and then closing leaves a local port with nothing bound to it, so connects to it
    // are refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // The CA of stranger is never passed to setTrustedCaForTesting, unlike the CA of server_.
    SyncServerProcess stranger; // its certificate comes from an authority we do not trust
    ASSERT_TRUE(stranger.start());

    const auto credentials = SyncCredentials::usernamePassword("cat@example.com", "uid-cat", true);
    const auto refused = logIn(QStringLiteral("https://127.0.0.1:%1").arg(closedPort), credentials);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, "network");

    QElapsedTimer clock;
    clock.start();
    // With a 300 ms time-out, the silent server, which accepts the connection but never answers,
    // has to fail with timeout well within 3000 ms.
    const auto timedOut =
        logIn(QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort()), credentials, 300);
    ASSERT_TRUE(timedOut);
    EXPECT_EQ(timedOut->code, "timeout");
    EXPECT_LT(clock.elapsed(), 3000);

    const auto untrusted = logIn(stranger.baseUrl(), credentials);
    ASSERT_TRUE(untrusted);
    EXPECT_EQ(untrusted->code, "tls");
    // The TLS failure has to happen before any request is made, so the register request never
    // shows up in stranger's log.
    EXPECT_FALSE(stranger.log().contains("POST /auth/register"));

    // Plain http to the real server's port has to be rejected with bad_url.
    const auto plain =
        logIn(QStringLiteral("http://127.0.0.1:%1").arg(server_->port()), credentials);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->code, "bad_url");
}

TEST_F(SyncLoginTest, LogOutEndsTheSessionAndTheData) {
    SyncDevice device;
    ASSERT_EQ(device.logIn(*server_, "dan@example.com", "uid-dan", true), std::nullopt);
    ASSERT_TRUE(device.connect());
    const QString localPath = device.session()->localPath();
    // Logging out has to clear the current user, drop the session at the device's local path, and
    // leave no synced realm that can be opened.
    SyncUser::current()->logOut();
    EXPECT_FALSE(SyncUser::current());
    EXPECT_FALSE(syncclient::SyncManager::shared().session(localPath));
    EXPECT_FALSE(synctest::openSyncedRealm());
}

} // namespace

namespace {

// Uses its own server so the short token lifetime applies only here. The 2100 ms spin outlasts
// that lifetime while the session stays connected, as the token_expired line in the log confirms.
TEST(SyncSessionTokenTest, SessionRefreshesAnExpiredAccessToken) {
    SyncServerProcess server(QStringList{"--token-lifetime", "1"} +
                             synctest::servedSchemaArguments());
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    syncclient::setTrustedCaForTesting(server.caPem());
    SyncDevice device;
    ASSERT_EQ(device.logIn(server, "eve@example.com", "uid-eve", true), std::nullopt);
    const QString tokenFile = syncclient::SyncUserTokens::fileFor(SyncUser::current()->identity());
    // The access token stored at login, kept so the test can show the file was rewritten by the
    // refresh.
    const QString firstToken = syncclient::SyncUserTokens::load(tokenFile)->accessToken;
    ASSERT_TRUE(device.connect());
    corvtest::spin(2100);

    // The write after expiry has to reach the server, which means the session refreshed its token,
    // and the token file has to hold a new access token.
    device.use();
    ASSERT_TRUE(synctest::createBoard("after expiry"));
    EXPECT_TRUE(device.waitUntilSynced(server));
    EXPECT_EQ(synctest::serverRecords(server, SyncUser::current()->identity())["Board"].size(), 1u);
    EXPECT_NE(syncclient::SyncUserTokens::load(tokenFile)->accessToken, firstToken);
    EXPECT_TRUE(server.log().contains("token_expired")) << server.log().toStdString();
    // This test has no fixture TearDown, so it ends the sessions itself before its server goes out
    // of scope.
    syncclient::SyncManager::shared().endAll();
}

} // namespace
