#pragma once

// The fixture of the account tests: the local sign-in and document emulators, a sync server of
// the suite's own, and nobody signed in anywhere when each test starts and ends.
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

#include <optional>

class EmulatorAccountTest : public ::testing::Test {
protected:
    // Long enough for a few rounds of the document listener.
    static constexpr int kServiceWaitMs = 20000;

    static void SetUpTestSuite() {
        server_ = new synctest::SyncServerProcess();
        ASSERT_TRUE(server_->start()) << server_->log().toStdString();
        syncclient::setTrustedCaForTesting(server_->caPem());
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    // A test of its own stops here when this fails (HasFatalFailure()).
    void SetUp() override {
        if (const auto reason = EmulatorAdmin::unavailableReason())
            GTEST_FAIL() << reason->toStdString();
        firebase = fb::App::configure();
        ASSERT_NE(firebase, nullptr);
        firebase->firestore().setListenInterval(EmulatorAdmin::kListenInterval);
        signOutEverywhere();
    }

    void signOutEverywhere() {
        bool done = false;
        firebase->auth().signOut([&](std::optional<fb::Error>) { done = true; });
        EXPECT_TRUE(corvtest::waitUntil([&] { return done; }));
        if (const auto user = syncclient::SyncUser::current())
            user->logOut();
        syncclient::SyncManager::shared().endAll();
    }

    // Signs `account` in with the sign-in service, as an earlier run of the program left it.
    void signInBeforeStart(const EmulatorAdmin::Account& account) {
        bool done = false;
        firebase->auth().signIn(account.email, account.password,
                                [&](std::optional<fb::User>, std::optional<fb::Error> error) {
                                    EXPECT_FALSE(error.has_value());
                                    done = true;
                                });
        ASSERT_TRUE(corvtest::waitUntil([&] { return done; }, kServiceWaitMs));
    }

    // The user's document as the web application makes it: "email", and "realm_id" unless
    // told otherwise.
    EmulatorAdmin::Account verifiedUserWithDocument(std::optional<QString> realmId = QString()) {
        EmulatorAdmin::Account account = admin.createAccount(true);
        EXPECT_TRUE(writeUserDocument(account, realmId));
        return account;
    }

    bool writeUserDocument(const EmulatorAdmin::Account& account, std::optional<QString> realmId,
                           const QString& note = QString()) {
        const auto text = [](const QString& value) {
            return nlohmann::json{{"stringValue", value.toStdString()}};
        };
        nlohmann::json fields = {{"email", text(account.email)}};
        if (realmId)
            fields["realm_id"] = text(*realmId);
        if (!note.isEmpty())
            fields["note"] = text(note);
        return admin.writeDocument("users/" + account.uid, fields);
    }

    // The "realm_id" of the user's document as `db` reads it; nullopt when it has none.
    static std::optional<QString> documentRealmIdIn(fb::Firestore& db, const QString& uid) {
        bool done = false;
        std::optional<QString> realmId;
        db.collection("users").document(uid).getDocument(
            [&](std::optional<fb::DocumentSnapshot> snapshot, std::optional<fb::Error>) {
                if (snapshot && snapshot->data() && snapshot->data()->contains("realm_id"))
                    realmId = snapshot->data()->value("realm_id").toString();
                done = true;
            });
        EXPECT_TRUE(corvtest::waitUntil([&] { return done; }, kServiceWaitMs));
        return realmId;
    }

    static inline synctest::SyncServerProcess* server_ = nullptr;
    EmulatorAdmin admin;
    fb::App* firebase = nullptr;
};
