// The parts of the clients that need no service: settings, the reading of the
// services' errors, value conversion and the owner-only secret file.
#include "FirestoreValues.h"
#include "SecretFile.h"
#include "ServiceErrors.h"

#include <firebase/Settings.h>

#include <TestSupport.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPoint>

#include <sys/stat.h>

#include "LocalServices.h"

#include <gtest/gtest.h>

using fb::Error;
using json = nlohmann::json;

TEST(Settings, BundledResourceIsTheLocalDeployment) {
    QString error;
    const auto settings = fb::Settings::bundled(&error);
    // Every expectation below depends on the bundled resource, so a parse failure stops the test
    // and prints its reason.
    ASSERT_TRUE(settings) << error.toStdString();
    // The emulators of deploy/local/services.env.
    using namespace corvtest::services;
    EXPECT_EQ(settings->projectId, kProjectId);
    // Sign-in URLs end in "?key=" followed by the configured API key.
    EXPECT_EQ(settings->identityToolkitUrl("accounts:lookup"),
              QStringLiteral("http://%1:%2/identitytoolkit.googleapis.com/v1/accounts:lookup?key=")
                      .arg(kHost)
                      .arg(kAuthPort) +
                  settings->apiKey);
    EXPECT_EQ(settings->documentsUrl(),
              QStringLiteral("http://%1:%2/v1/projects/%3/databases/(default)/documents")
                  .arg(kHost)
                  .arg(kFirestorePort)
                  .arg(kProjectId));
}

// Keys the client does not use are ignored; only API_KEY and PROJECT_ID matter.
TEST(Settings, HostedProjectPropertyList) {
    const QByteArray plist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>API_KEY</key><string>AIza key</string>
  <key>IS_ADS_ENABLED</key><false/>
  <key>BUNDLE_IDS</key><array><string>x</string></array>
  <key>PROJECT_ID</key><string>acme-prod</string>
</dict></plist>)";
    QString error;
    const auto settings = fb::Settings::fromPropertyList(plist, &error);
    ASSERT_TRUE(settings) << error.toStdString();
    // Without emulator hosts the hosted endpoints are used, and the space in the key is
    // percent-encoded as %20 in the query.
    EXPECT_EQ(settings->secureTokenUrl(),
              "https://securetoken.googleapis.com/v1/token?key=AIza%20key");
    EXPECT_EQ(
        settings->documentsUrl(),
        "https://firestore.googleapis.com/v1/projects/acme-prod/databases/(default)/documents");
}

TEST(Settings, UnusablePropertyListsAreRefusedWithAReason) {
    const QByteArray cases[] = {
        "<plist><dict><key>API_KEY</key><string>k</string></dict></plist>", // no PROJECT_ID
        "<plist><dict><key>API_KEY</key>",                                  // cut short
        "<html><body/></html>",                                             // not a property list
    };
    // Each unusable input must both fail and leave a non-empty reason in error.
    for (const QByteArray& plist : cases) {
        SCOPED_TRACE(plist.toStdString());
        QString error;
        EXPECT_FALSE(fb::Settings::fromPropertyList(plist, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

namespace {

// Builds just the status and body of an answer, which is all the error readers below inspect.
fb::HttpResponse answer(long status, const char* body) {
    fb::HttpResponse response;
    response.status = status;
    response.body = body;
    return response;
}

} // namespace

TEST(ServiceErrors, SignInAnswersMapToCodes) {
    struct Case {
        const char* body;
        Error::Code code;
        const char* serviceCode;
        bool wrongCredentials;
    };
    // The service code is the message up to " : ", so the rate-limit case yields
    // TOO_MANY_ATTEMPTS_TRY_LATER. A code with no mapping of its own becomes Service but keeps its
    // name, and a body that is not JSON gives InvalidResponse with an empty service code.
    const Case cases[] = {
        {R"({"error":{"code":400,"message":"INVALID_PASSWORD"}})", Error::Code::WrongPassword,
         "INVALID_PASSWORD", true},
        {R"({"error":{"code":400,"message":"EMAIL_NOT_FOUND"}})", Error::Code::UserNotFound,
         "EMAIL_NOT_FOUND", true},
        // What the production service (and the emulator with e-mail privacy on) says instead.
        {R"({"error":{"code":400,"message":"INVALID_LOGIN_CREDENTIALS"}})",
         Error::Code::InvalidCredential, "INVALID_LOGIN_CREDENTIALS", true},
        {R"({"error":{"code":400,"message":"USER_DISABLED"}})", Error::Code::UserDisabled,
         "USER_DISABLED", false},
        {R"({"error":{"code":400,"message":"TOO_MANY_ATTEMPTS_TRY_LATER : Access disabled"}})",
         Error::Code::TooManyRequests, "TOO_MANY_ATTEMPTS_TRY_LATER", false},
        {R"({"error":{"code":400,"message":"INVALID_REFRESH_TOKEN"}})",
         Error::Code::UserTokenExpired, "INVALID_REFRESH_TOKEN", false},
        {R"({"error":{"code":400,"message":"WEAK_PASSWORD : Password should be at least 6 characters"}})",
         Error::Code::Service, "WEAK_PASSWORD", false},
        {"<html>Bad gateway</html>", Error::Code::InvalidResponse, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const auto error = fb::authErrorOf(answer(400, c.body));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->serviceCode(), c.serviceCode);
        // Only the wrong-password, unknown-address and combined invalid-credentials answers count
        // as wrong credentials.
        EXPECT_EQ(error->isWrongCredentials(), c.wrongCredentials);
        EXPECT_FALSE(error->description().isEmpty());
    }
    // A 200 answer is not an error, whatever its body.
    EXPECT_FALSE(fb::authErrorOf(answer(200, "{}")));
}

TEST(ServiceErrors, DocumentAnswersMapToCodes) {
    // Document errors are classified by their "status" field; a refusal by the access rules is not
    // worth retrying.
    const auto denied = fb::firestoreErrorOf(answer(
        403,
        R"({"error":{"code":403,"message":"\nfalse for 'get' @ L7","status":"PERMISSION_DENIED"}})"));
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->code(), Error::Code::PermissionDenied);
    EXPECT_FALSE(denied->isTransient());

    const auto unavailable = fb::firestoreErrorOf(
        answer(503, R"({"error":{"code":503,"message":"busy","status":"UNAVAILABLE"}})"));
    ASSERT_TRUE(unavailable);
    EXPECT_TRUE(unavailable->isTransient());

    // A transport timeout has no status or body at all, yet still maps to Timeout with a
    // description that says so.
    fb::HttpResponse timedOut;
    timedOut.timedOut = true;
    timedOut.transportError = "Operation timed out after 1000 milliseconds";
    const auto late = fb::firestoreErrorOf(timedOut);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->code(), Error::Code::Timeout);
    EXPECT_TRUE(late->description().contains("timed out"));
}

TEST(FirestoreValues, EveryKindSurvivesTheRoundTrip) {
    const QDateTime when = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 125), Qt::UTC);
    // 9007199254740993 is one more than 2 to the 53rd, which a double cannot hold exactly, so the
    // encoder must write the integer as a decimal string.
    const QVariantMap fields{
        {"text", QStringLiteral("päivä")},
        {"empty", QString("")},
        {"count", qint64(9007199254740993)}, // beyond a double's exact integers
        {"ratio", 0.25},
        {"done", true},
        {"when", when},
        {"blob", QByteArray("\x00\x01\xff", 3)},
        {"nothing", QVariant()},
        {"list", QVariantList{1, "two", QVariantList{}}},
        {"nested", QVariantMap{{"a", QVariantMap{{"b", 2}}}, {"none", QVariantMap{}}}},
    };
    QString error;
    const auto encoded = fb::FirestoreValues::encodeFields(fields, &error);
    ASSERT_TRUE(encoded) << error.toStdString();
    EXPECT_EQ((*encoded)["count"], json({{"integerValue", "9007199254740993"}}));
    EXPECT_EQ((*encoded)["empty"], json({{"stringValue", ""}}));

    // Integers come back as 64-bit integers whatever type went in.
    QVariantMap expected = fields;
    // Plain int values nested in lists and maps come back as qint64, so the expected map is
    // adjusted to match.
    expected["list"] = QVariantList{qint64(1), "two", QVariantList{}};
    expected["nested"] = QVariantMap{{"a", QVariantMap{{"b", qint64(2)}}}, {"none", QVariantMap{}}};
    const QVariantMap decoded = fb::FirestoreValues::decodeFields(*encoded);
    EXPECT_EQ(decoded, expected);
    // Timestamps also compare equal as date-times after the round trip.
    EXPECT_EQ(decoded["when"].toDateTime(), when);
}

TEST(FirestoreValues, ServiceSpellingsAreRead) {
    // The service writes doubles as strings such as "-Infinity" or as bare integers, and geo
    // points as maps; a value kind the decoder does not know is kept as a key with an invalid
    // value.
    const json fields = json::parse(R"({
        "stamp": {"timestampValue": "2026-12-12T13:21:23.064568Z"},
        "inf": {"doubleValue": "-Infinity"},
        "whole": {"doubleValue": 3},
        "where": {"geoPointValue": {"latitude": 35.5}},
        "unknown": {"futureValue": 1}
    })");
    const QVariantMap decoded = fb::FirestoreValues::decodeFields(fields);
    // Milliseconds are as fine as QDateTime goes.
    EXPECT_LE(qAbs(decoded["stamp"].toDateTime().msecsTo(
                  QDateTime(QDate(2026, 12, 12), QTime(13, 21, 23, 64), Qt::UTC))),
              1);
    EXPECT_EQ(decoded["inf"].toDouble(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(decoded["whole"].toDouble(), 3.0);
    EXPECT_EQ(decoded["where"].toMap()["latitude"].toDouble(), 35.5);
    EXPECT_TRUE(decoded.contains("unknown"));
    EXPECT_FALSE(decoded["unknown"].isValid());
}

TEST(FirestoreValues, UnstorableValuesAreRefusedByName) {
    QString error;
    EXPECT_FALSE(
        fb::FirestoreValues::encodeFields({{"p", QVariant::fromValue(QPoint(1, 2))}}, &error));
    EXPECT_TRUE(error.contains("\"p\"")) << error.toStdString();
}

// Nested maps give dotted paths to their leaves, while an empty map is itself a leaf. Names
// holding a dot, space or backtick are quoted in backticks, with a backtick escaped by a
// backslash, and the list comes out sorted, which puts the quoted names first.
TEST(FirestoreValues, MergePathsNameNestedLeavesAndQuoteOddNames) {
    const QVariantMap fields{
        {"realm_id", "r"},          {"settings", QVariantMap{{"theme", "dark"}, {"font size", 12}}},
        {"emptied", QVariantMap{}}, {"a.b", 1},
        {"back`tick", 2},
    };
    EXPECT_EQ(fb::FirestoreValues::mergeFieldPaths(fields),
              (QStringList{"`a.b`", "`back\\`tick`", "emptied", "realm_id", "settings.`font size`",
                           "settings.theme"}));
}

namespace {

// Returns 0 when the path cannot be examined, otherwise the permission and special bits of the
// mode.
unsigned modeOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

} // namespace

// A folder opened to 0755 beforehand shows that write tightens the existing folder as well as
// creating the file.
TEST(SecretFile, OnlyTheOwnerCanReadIt) {
    corvtest::ScratchDir scratch;
    const QString path = scratch.file("deep/credentials/user.json");
    const fb::SecretFile file(path);
    // A folder left readable by others is closed before anything goes in.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ::chmod(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), 0755);

    std::optional<Error> error;
    // A missing file reads as no data and no error.
    EXPECT_FALSE(file.read(&error));
    EXPECT_FALSE(error);

    // write and remove return an optional error, so false here means success; the second write
    // replaces the first.
    ASSERT_FALSE(file.write("token-1"));
    ASSERT_FALSE(file.write("token-2"));
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700);
    EXPECT_EQ(file.read(&error), QByteArray("token-2"));

    EXPECT_FALSE(file.remove());
    EXPECT_FALSE(QFileInfo::exists(path));
    // Removing a file that is already gone still succeeds.
    EXPECT_FALSE(file.remove()) << "removing what is gone succeeds";
}
