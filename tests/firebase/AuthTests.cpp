// The sign-in client against the local sign-in emulator.
#include "EmulatorAdmin.h"

#include <firebase/Auth.h>

#include <TestSupport.h>

#include <gtest/gtest.h>

using fb::Auth;
using fb::Error;
using fb::User;

namespace {

// finished is set only by the callback, so a call that completed with neither user nor error can
// be told apart from one still waiting.
struct SignInResult {
    bool finished = false;
    std::optional<User> user;
    std::optional<Error> error;
};

struct DoneResult {
    bool finished = false;
    std::optional<Error> error;
};

class AuthTest : public ::testing::Test {
protected:
    // Without both emulators every test here would only time out, so the test fails at once with
    // the reason that names the missing one.
    void SetUp() override {
        if (const auto reason = EmulatorAdmin::unavailableReason())
            FAIL() << reason->toStdString();
    }

    // Each client keeps its user in this test's own scratch folder.
    fb::CredentialStore::Location credentials() const {
        // Both the key file and the stored user live in this test's scratch folder, so parallel
        // tests and later clients in the same test share only what this fixture wrote.
        return {QStringLiteral("corvantis-tests"), scratch.file("key"),
                scratch.file("credentials/user.json")};
    }

    std::unique_ptr<Auth> makeAuth() const {
        return std::make_unique<Auth>(EmulatorAdmin::settings(), credentials());
    }

    // The callback fills result through a reference; if it does not arrive within 15000 ms the
    // expectation fails and the returned result still has finished false, with no user and no
    // error.
    static SignInResult signIn(Auth& auth, const QString& email, const QString& password) {
        SignInResult result;
        auth.signIn(email, password, [&](std::optional<User> user, std::optional<Error> error) {
            result = {true, std::move(user), std::move(error)};
        });
        EXPECT_TRUE(corvtest::waitUntil([&] { return result.finished; }, 15000));
        return result;
    }

    // Takes any call that accepts one completion callback, such as reload or signOut, passes it a
    // callback that records the error, and waits up to 15000 ms like signIn.
    template <typename Call> static DoneResult await(Call call) {
        DoneResult result;
        call([&](std::optional<Error> error) { result = {true, std::move(error)}; });
        EXPECT_TRUE(corvtest::waitUntil([&] { return result.finished; }, 15000));
        return result;
    }

    EmulatorAdmin admin;
    corvtest::ScratchDir scratch;
};

} // namespace

TEST_F(AuthTest, VerifiedUserSignsIn) {
    const auto account = admin.createAccount(true);
    auto auth = makeAuth();
    // A client with an empty credential folder starts with no current user.
    EXPECT_FALSE(auth->currentUser());

    const auto result = signIn(*auth, account.email, account.password);
    ASSERT_FALSE(result.error) << result.error->description().toStdString();
    ASSERT_TRUE(result.user);
    EXPECT_EQ(result.user->uid(), account.uid);
    EXPECT_EQ(result.user->email(), account.email);
    EXPECT_TRUE(result.user->isEmailVerified());
    // A successful sign-in also becomes the client's current user.
    EXPECT_EQ(auth->currentUser(), result.user);
}

TEST_F(AuthTest, WrongCredentialsAreRefusedWithADescription) {
    const auto account = admin.createAccount(true);
    struct Case {
        const char* what;
        QString email;
        QString password;
        Error::Code code;
    };
    // Prefixing the account's own address with "nobody-" gives an address that belongs to no
    // account, while the password stays valid.
    const Case cases[] = {
        {"wrong password", account.email, "not-the-password", Error::Code::WrongPassword},
        {"unknown address", "nobody-" + account.email, account.password, Error::Code::UserNotFound},
    };
    // One client serves both cases, so each refused sign-in must leave it signed out for the next.
    auto auth = makeAuth();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = signIn(*auth, c.email, c.password);
        EXPECT_FALSE(result.user);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code(), c.code);
        EXPECT_TRUE(result.error->isWrongCredentials());
        EXPECT_FALSE(result.error->description().isEmpty());
        EXPECT_FALSE(auth->currentUser());
    }
}

TEST_F(AuthTest, UnverifiedUserIsVerifiedThroughTheEmail) {
    const auto account = admin.createAccount(false);
    auto auth = makeAuth();
    const auto result = signIn(*auth, account.email, account.password);
    ASSERT_TRUE(result.user);
    EXPECT_FALSE(result.user->isEmailVerified());
    // No code exists before the client asks for one, so the code read after sending belongs to
    // this request.
    EXPECT_TRUE(admin.verificationCodeFor(account.email).isEmpty());

    const auto sent = await([&](auto done) { auth->sendEmailVerification(done); });
    ASSERT_FALSE(sent.error) << sent.error->description().toStdString();
    const QString code = admin.verificationCodeFor(account.email);
    ASSERT_FALSE(code.isEmpty()) << "no verification e-mail went out";

    // Until the user follows the link nothing changes; afterwards a reload shows it.
    ASSERT_FALSE(await([&](auto done) { auth->reload(done); }).error);
    // The local user stays unverified after a reload until the code is applied on the service
    // side.
    EXPECT_FALSE(auth->currentUser()->isEmailVerified());
    ASSERT_TRUE(admin.applyCode(code));
    const auto reloaded = await([&](auto done) { auth->reload(done); });
    ASSERT_FALSE(reloaded.error) << reloaded.error->description().toStdString();
    EXPECT_TRUE(auth->currentUser()->isEmailVerified());
}

// The first client is destroyed at the end of its block, so the second can only know the user
// through what the first stored in the scratch folder.
TEST_F(AuthTest, SignedInUserOutlivesTheClientUntilSignOut) {
    const auto account = admin.createAccount(true);
    {
        auto auth = makeAuth();
        ASSERT_TRUE(signIn(*auth, account.email, account.password).user);
    }

    // A new launch: the stored sign-in comes back without a password, and its
    // refresh token gets a working id token.
    auto relaunched = makeAuth();
    // The outer optional records whether the callback ran at all; the inner one holds the user it
    // reported, which may be none.
    std::optional<std::optional<User>> restored;
    relaunched->restoreUser([&](std::optional<User> user) { restored = user; });
    ASSERT_TRUE(corvtest::waitUntil([&] { return restored.has_value(); }));
    ASSERT_TRUE(*restored);
    EXPECT_EQ((*restored)->uid(), account.uid);
    EXPECT_EQ((*restored)->email(), account.email);
    EXPECT_TRUE((*restored)->isEmailVerified());
    const auto reloaded = await([&](auto done) { relaunched->reload(done); });
    EXPECT_FALSE(reloaded.error) << reloaded.error->description().toStdString();

    const auto signedOut = await([&](auto done) { relaunched->signOut(done); });
    ASSERT_FALSE(signedOut.error);
    EXPECT_FALSE(relaunched->currentUser());
    // Once signed out, a reload has no user to work on and fails with NotSignedIn instead of
    // reaching the service.
    const auto refused = await([&](auto done) { relaunched->reload(done); });
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code(), Error::Code::NotSignedIn);

    // A fresh client after sign-out restores no user, so signing out also cleared the stored
    // credentials.
    auto afterSignOut = makeAuth();
    std::optional<std::optional<User>> none;
    afterSignOut->restoreUser([&](std::optional<User> user) { none = user; });
    ASSERT_TRUE(corvtest::waitUntil([&] { return none.has_value(); }));
    EXPECT_FALSE(*none);
}
