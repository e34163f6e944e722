// The document client against the local document emulator and its access rules.
#include "EmulatorAdmin.h"

#include <firebase/Auth.h>
#include <firebase/Firestore.h>

#include <TestSupport.h>

#include <gtest/gtest.h>

using fb::DocumentSnapshot;
using fb::Error;
using json = nlohmann::json;

namespace {

// Outcome of one read callback; a default Delivery, with neither member set, is what get returns
// when no callback arrived in time.
struct Delivery {
    std::optional<DocumentSnapshot> snapshot;
    std::optional<Error> error;
};

class FirestoreTest : public ::testing::Test {
protected:
    // Each test runs signed in as a newly created account; without a reachable emulator the test
    // fails at once with the reason instead of waiting out time-outs.
    void SetUp() override {
        if (const auto reason = EmulatorAdmin::unavailableReason())
            FAIL() << reason->toStdString();
        account = admin.createAccount(true);
        bool signedIn = false;
        // Only whether a user came back counts here; the error is ignored, and the 15 s wait below
        // turns a failed sign-in into a test failure.
        auth.signIn(
            account.email, account.password,
            [&](std::optional<fb::User> user, std::optional<Error>) { signedIn = bool(user); });
        ASSERT_TRUE(corvtest::waitUntil([&] { return signedIn; }, 15000)) << "sign-in failed";
    }

    // The signed-in account's own document, users/<uid>; the rules tested below let the account
    // read and write it, while another account's document is refused.
    fb::DocumentReference ownDocument() {
        return firestore.collection("users").document(account.uid);
    }

    // Makes the callback read blocking by spinning until the callback has stored its outcome in
    // result, which it captures by reference.
    Delivery get(const fb::DocumentReference& document) {
        std::optional<Delivery> result;
        document.getDocument(
            [&](std::optional<DocumentSnapshot> snapshot, std::optional<Error> error) {
                result = Delivery{snapshot, error};
            });
        EXPECT_TRUE(corvtest::waitUntil([&] { return result.has_value(); }, 15000));
        return result.value_or(Delivery{});
    }

    // The outer optional records that the callback ran and the inner one holds its error, so a
    // successful write (nullopt) can be told from no answer yet; the true flag is what
    // MergedWriteKeepsTheOtherFields relies on to keep unnamed fields.
    std::optional<Error> set(const fb::DocumentReference& document, const QVariantMap& fields) {
        std::optional<std::optional<Error>> result;
        document.setData(fields, true, [&](std::optional<Error> error) { result = error; });
        EXPECT_TRUE(corvtest::waitUntil([&] { return result.has_value(); }, 15000));
        return result.value_or(std::nullopt);
    }

    // Members are built in declaration order: scratch must exist before auth, which keeps its key
    // and user files in it, and auth before firestore, which is given it.
    EmulatorAdmin admin;
    EmulatorAdmin::Account account;
    corvtest::ScratchDir scratch;
    fb::Auth auth{EmulatorAdmin::settings(),
                  {"corvantis-tests", scratch.file("key"), scratch.file("user.json")}};
    fb::Firestore firestore{EmulatorAdmin::settings(), auth};
};

} // namespace

TEST_F(FirestoreTest, MissingDocumentHasNoData) {
    // A fresh account has no document yet: the read succeeds with a snapshot that does not exist
    // and has no data, yet still carries the requested id.
    const auto result = get(ownDocument());
    ASSERT_FALSE(result.error) << result.error->description().toStdString();
    ASSERT_TRUE(result.snapshot);
    EXPECT_FALSE(result.snapshot->exists());
    EXPECT_FALSE(result.snapshot->data());
    EXPECT_EQ(result.snapshot->documentID(), account.uid);
}

TEST_F(FirestoreTest, MalformedDocumentPathsAreRefused) {
    // An empty id would otherwise read the whole collection as if it were a document.
    for (const auto& document : {firestore.collection("users").document(""),
                                 firestore.collection("users").document("a/b")}) {
        // Names the failing path in any assertion message from this iteration.
        SCOPED_TRACE(document.path().toStdString());
        const auto result = get(document);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code(), Error::Code::InvalidArgument);
        // Writes to the same path must be refused with the same code as reads.
        const auto written = set(document, {{"realm_id", "r"}});
        ASSERT_TRUE(written);
        EXPECT_EQ(written->code(), Error::Code::InvalidArgument);
    }
}

TEST_F(FirestoreTest, MergedWriteKeepsTheOtherFields) {
    const QString path = "users/" + account.uid;
    // The admin writes past the access rules and takes typed values, so realm_id starts as an
    // empty string beside the email.
    ASSERT_TRUE(
        admin.writeDocument(path, {{"email", {{"stringValue", account.email.toStdString()}}},
                                   {"realm_id", {{"stringValue", ""}}}}));

    // Merging only realm_id must leave email as it was: the read back holds both, with realm_id
    // replaced.
    const auto written = set(ownDocument(), {{"realm_id", "sync-identity-1"}});
    ASSERT_FALSE(written) << written->description().toStdString();

    const auto result = get(ownDocument());
    ASSERT_TRUE(result.snapshot && result.snapshot->data());
    EXPECT_EQ(*result.snapshot->data(),
              (QVariantMap{{"email", account.email}, {"realm_id", "sync-identity-1"}}));
}

TEST_F(FirestoreTest, UpdateKeepsTheOtherFieldsAndNeverCreatesTheDocument) {
    // The outer optional marks the callback as run and the inner holds its error; unlike a merged
    // set, an update of a missing document must fail and leave it missing.
    std::optional<std::optional<Error>> missing;
    ownDocument().updateData({{"realm_id", "r1"}}, [&](std::optional<Error> e) { missing = e; });
    ASSERT_TRUE(corvtest::waitUntil([&] { return missing.has_value(); }, 15000));
    EXPECT_TRUE(missing->has_value());
    const auto absent = get(ownDocument());
    ASSERT_TRUE(absent.snapshot);
    EXPECT_FALSE(absent.snapshot->data());

    const QString path = "users/" + account.uid;
    // Once the document exists the same update succeeds and adds realm_id beside email.
    ASSERT_TRUE(
        admin.writeDocument(path, {{"email", {{"stringValue", account.email.toStdString()}}}}));
    std::optional<std::optional<Error>> updated;
    ownDocument().updateData({{"realm_id", "r1"}}, [&](std::optional<Error> e) { updated = e; });
    ASSERT_TRUE(corvtest::waitUntil([&] { return updated.has_value(); }, 15000));
    EXPECT_FALSE(updated->has_value());
    const auto present = get(ownDocument());
    ASSERT_TRUE(present.snapshot && present.snapshot->data());
    EXPECT_EQ(*present.snapshot->data(),
              (QVariantMap{{"email", account.email}, {"realm_id", "r1"}}));
}

TEST_F(FirestoreTest, ListenerSeesEachDataChangeOfAnotherWriterOnly) {
    const QString path = "users/" + account.uid;
    const auto realmId = [](const char* value) {
        return json{{"realm_id", {{"stringValue", value}}}};
    };
    ASSERT_TRUE(admin.writeDocument(path, realmId("")));

    std::vector<Delivery> deliveries;
    auto registration = ownDocument().addSnapshotListener(
        [&](std::optional<DocumentSnapshot> snapshot, std::optional<Error> error) {
            deliveries.push_back({snapshot, error});
        });
    // Maps a delivery to its realm_id, or to "<no data>" for a snapshot without data, so a
    // deletion compares as a plain string; it also checks that the delivery carried no error.
    const auto realmIdOf = [&](size_t index) {
        const auto& delivered = deliveries.at(index);
        EXPECT_FALSE(delivered.error);
        return delivered.snapshot && delivered.snapshot->data()
                   ? delivered.snapshot->data()->value("realm_id").toString()
                   : QStringLiteral("<no data>");
    };

    // The current state first.
    ASSERT_TRUE(corvtest::waitUntil([&] { return deliveries.size() == 1; }));
    EXPECT_EQ(realmIdOf(0), "");

    // Another writer's change arrives within 5 s.
    ASSERT_TRUE(admin.writeDocument(path, realmId("r-2")));
    ASSERT_TRUE(corvtest::waitUntil([&] { return deliveries.size() == 2; }, 5000));
    EXPECT_EQ(realmIdOf(1), "r-2");

    // Writing the same data again changes only the document's metadata.
    ASSERT_TRUE(admin.writeDocument(path, realmId("r-2")));
    // Waits past two listen intervals plus a margin, long enough for a delivery to have come had
    // the identical rewrite caused one; the count must stay 2.
    corvtest::spin(int(2 * firestore.listenInterval().count()) + 500);
    EXPECT_EQ(deliveries.size(), 2u);

    // A deleted document is a snapshot without data.
    ASSERT_TRUE(admin.deleteDocument(path));
    ASSERT_TRUE(corvtest::waitUntil([&] { return deliveries.size() == 3; }, 5000));
    EXPECT_EQ(realmIdOf(2), "<no data>");

    // After removal nothing more arrives.
    registration.remove();
    ASSERT_TRUE(admin.writeDocument(path, realmId("r-3")));
    // One interval plus margin: a write after remove must not reach the callback.
    corvtest::spin(int(firestore.listenInterval().count()) + 500);
    EXPECT_EQ(deliveries.size(), 3u);
}

TEST_F(FirestoreTest, AnotherUsersDocumentIsRefused) {
    EmulatorAdmin::Account other = admin.createAccount(true);
    // Written by the admin, so the document exists and the refusals below come from the access
    // rules, not from absence.
    ASSERT_TRUE(admin.writeDocument("users/" + other.uid, {{"realm_id", {{"stringValue", ""}}}}));
    const auto theirs = firestore.collection("users").document(other.uid);

    const auto read = get(theirs);
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->code(), Error::Code::PermissionDenied);

    const auto written = set(theirs, {{"realm_id", "stolen"}});
    ASSERT_TRUE(written);
    EXPECT_EQ(written->code(), Error::Code::PermissionDenied);

    // A refused listener reports the error once and stops.
    std::vector<Delivery> deliveries;
    theirs.addSnapshotListener(
        [&](std::optional<DocumentSnapshot> snapshot, std::optional<Error> error) {
            deliveries.push_back({snapshot, error});
        });
    ASSERT_TRUE(corvtest::waitUntil([&] { return !deliveries.empty(); }));
    EXPECT_FALSE(deliveries[0].snapshot);
    ASSERT_TRUE(deliveries[0].error);
    EXPECT_EQ(deliveries[0].error->code(), Error::Code::PermissionDenied);
    // Waits a further interval to check that no second error or snapshot follows the refusal.
    corvtest::spin(int(firestore.listenInterval().count()) + 500);
    EXPECT_EQ(deliveries.size(), 1u);
}
