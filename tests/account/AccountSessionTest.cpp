// The account session on its own, without the window: against the local sign-in and document
// emulators and a sync server of the test's own.
#include "Account/AccountSession.h"
#include "EmulatorAccountTest.h"
#include "EmulatorAdmin.h"
#include "SyncServerProcess.h"
#include "TestSupport.h"

#include <client/SyncManager.h>
#include <client/SyncTls.h>
#include <client/SyncUser.h>
#include <firebase/App.h>
#include <firebase/Auth.h>
#include <firebase/CollectionReference.h>
#include <firebase/Firestore.h>

#include <gtest/gtest.h>

#include <QTcpServer>

#include <type_traits>
#include <utility>

namespace {

using syncclient::SyncUser;

// Far longer than a sync login on the loopback takes once the server answers.
constexpr int kLateLoginMs = 3000;

// What the session asked of the window.
struct Requests {
    int login = 0;
    int signedIn = 0;
    int clientsLoad = 0;
    int signedOut = 0;
    int syncLoginFailed = 0;
    std::optional<bool> active;
};

// The session's state is read as values: nothing outside it holds a reference into its
// fields or writes one through a reference.
TEST(AccountSessionState, IsReadAsValuesAndSetThroughTheSession) {
    using Session = const AccountSession&;
    static_assert(std::is_same_v<decltype(std::declval<Session>().isActiveAccount()), bool>);
    static_assert(std::is_same_v<decltype(std::declval<Session>().firestore()), fb::Firestore*>);
    static_assert(
        std::is_same_v<decltype(std::declval<Session>().syncAuthServerURL()), const QString&>);
    AccountSession session;
    EXPECT_FALSE(session.isActiveAccount());
    session.setSyncAuthServerURL(QStringLiteral("https://127.0.0.1:1"));
    EXPECT_EQ(session.syncAuthServerURL(), QStringLiteral("https://127.0.0.1:1"));
}

class AccountSessionTest : public EmulatorAccountTest {
protected:
    void SetUp() override {
        EmulatorAccountTest::SetUp();
        if (HasFatalFailure())
            return;
        session = std::make_unique<AccountSession>();
        session->configureServices();
        session->setSyncAuthServerURL(server_->baseUrl());
        QObject::connect(session.get(), &AccountSession::loginRequested, [this] { ++asked.login; });
        QObject::connect(session.get(), &AccountSession::signedIn, [this] { ++asked.signedIn; });
        QObject::connect(session.get(), &AccountSession::clientsLoadRequested,
                         [this] { ++asked.clientsLoad; });
        QObject::connect(session.get(), &AccountSession::signedOut, [this] { ++asked.signedOut; });
        QObject::connect(session.get(), &AccountSession::syncLoginFailed,
                         [this] { ++asked.syncLoginFailed; });
        QObject::connect(session.get(), &AccountSession::accountStatusChanged,
                         [this](bool active) { asked.active = active; });
    }

    void TearDown() override {
        server_->resume();
        session.reset();
        signOutEverywhere();
    }

    // Signs `account` in with the sign-in service; the session finds the user as at start-up.
    void signIn(const EmulatorAdmin::Account& account) {
        ASSERT_NO_FATAL_FAILURE(signInBeforeStart(account));
        session->checkAuthState();
        ASSERT_TRUE(session->user().has_value());
        ASSERT_EQ(session->user()->uid(), account.uid);
    }

    void signOut() {
        const int before = asked.signedOut;
        session->signOut();
        ASSERT_TRUE(corvtest::waitUntil([&] { return asked.signedOut == before + 1; }));
    }

    std::optional<QString> documentRealmId(const QString& uid) {
        return documentRealmIdIn(*session->firestore(), uid);
    }

    std::unique_ptr<AccountSession> session;
    Requests asked;
};

TEST_F(AccountSessionTest, WithNobodySignedInTheWindowIsAskedForALogin) {
    session->checkAuthState();
    EXPECT_EQ(asked.login, 1);
    EXPECT_EQ(asked.active, false);
    EXPECT_FALSE(session->user().has_value());
    EXPECT_FALSE(session->isActiveAccount());
}

TEST_F(AccountSessionTest, ASignedInUsersDocumentLeadsToTheSyncLoginAndTheClients) {
    const auto account = verifiedUserWithDocument(QString());
    signIn(account);
    EXPECT_EQ(asked.signedIn, 1);
    EXPECT_EQ(asked.active, true);
    session->listenUserDocument();
    ASSERT_TRUE(corvtest::waitUntil([&] { return asked.clientsLoad >= 1; }, kServiceWaitMs));
    ASSERT_TRUE(SyncUser::current());
    EXPECT_TRUE(corvtest::waitUntil(
        [&] { return documentRealmId(account.uid) == SyncUser::current()->identity(); },
        kServiceWaitMs));
}

// A sync login that fails leaves the user signed in without data; the window is told, with
// whether the sync server refused the account (it does not hold it, as after its data was moved
// aside) or could not be reached. The next successful login of the same sign-in ends it.
TEST_F(AccountSessionTest, AFailedSyncLoginIsReportedWithWhetherTheServerRefused) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString closedUrl = QStringLiteral("https://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    struct Case {
        const char* name;
        QString url;
        bool refused;
    };
    const Case cases[] = {{"refused", server_->baseUrl(), true}, {"unreachable", closedUrl, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto account =
            verifiedUserWithDocument(QStringLiteral("an-identity-the-server-lost"));
        signIn(account);
        const Requests before = asked;
        session->setSyncAuthServerURL(c.url);
        session->loginRealm(account.email, account.uid, false);
        ASSERT_TRUE(corvtest::waitUntil(
            [&] { return asked.syncLoginFailed > before.syncLoginFailed; }, kServiceWaitMs));
        EXPECT_EQ(asked.syncLoginFailed, before.syncLoginFailed + 1);
        ASSERT_TRUE(session->syncLoginError().has_value());
        EXPECT_EQ(session->syncLoginRefused(), c.refused)
            << session->syncLoginError()->code.toStdString();
        EXPECT_EQ(asked.clientsLoad, before.clientsLoad);
        EXPECT_TRUE(session->isActiveAccount());

        session->setSyncAuthServerURL(server_->baseUrl());
        session->loginRealm(account.email, account.uid, true);
        ASSERT_TRUE(corvtest::waitUntil([&] { return asked.clientsLoad > before.clientsLoad; },
                                        kServiceWaitMs));
        EXPECT_FALSE(session->syncLoginError().has_value());
        signOut();
    }
}

// A sync login answered only after its sign-in ended: logged out, or followed by another user's
// sign-in. Its user must not become current, nothing is loaded, and nothing is written into the
// document of whoever is signed in now.
class StaleSyncLogin : public AccountSessionTest,
                       public ::testing::WithParamInterface<bool /* another user signs in */> {};

TEST_P(StaleSyncLogin, AppliesToNoLaterSignIn) {
    const bool anotherUserSignsIn = GetParam();
    const auto first = verifiedUserWithDocument(QString());
    const auto second = verifiedUserWithDocument(QStringLiteral("second-users-identity"));
    signIn(first);

    server_->pause();
    session->loginRealm(first.email, first.uid, true);
    signOut();
    if (anotherUserSignsIn)
        signIn(second);
    const Requests before = asked;
    server_->resume();
    corvtest::spin(kLateLoginMs);

    EXPECT_EQ(asked.clientsLoad, before.clientsLoad);
    EXPECT_EQ(SyncUser::current(), nullptr);
    if (anotherUserSignsIn) {
        EXPECT_EQ(documentRealmId(second.uid), QStringLiteral("second-users-identity"));
        EXPECT_TRUE(session->isActiveAccount());
    }
}

INSTANTIATE_TEST_SUITE_P(AfterSignOut, StaleSyncLogin, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("ThenAnotherUser")
                                                : std::string("Only");
                         });

} // namespace
