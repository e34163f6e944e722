/*
 * Drives the local sign-in and document emulators over plain HTTP for the tests, acting as the
 * administrator where the call needs it. Each request opens its own short-lived client to the
 * fixed host and ports; JSON calls go through post, which collapses every failure into a null
 * value. Accounts and document paths it creates are recorded in two lists, and the destructor
 * removes documents first and then accounts. settings and unavailableReason are static, so
 * fixtures can check the emulators and configure clients before making any instance.
 */
#include "EmulatorAdmin.h"

#include "LocalServices.h"

#include <QUuid>

#include <httplib.h>

using json = nlohmann::json;

namespace {

using corvtest::services::kAuthPort;
using corvtest::services::kFirestorePort;
using corvtest::services::kHost;
constexpr auto kProject = corvtest::services::kProjectId;
// The emulators' administrator token: it passes every access rule.
const httplib::Headers kOwner{{"Authorization", "Bearer owner"}};

// Public sign-in endpoints, called as an ordinary client would, with a fixed key in the query.
std::string identityToolkit(const std::string& method) {
    return "/identitytoolkit.googleapis.com/v1/" + method + "?key=test";
}

// Project-scoped administrator endpoints; callers pair them with kOwner.
std::string adminPath(const std::string& method) {
    return std::string("/identitytoolkit.googleapis.com/v1/projects/") + kProject + "/" + method;
}

// For "users/abc" this gives the project's default database path ending in "/documents/users/abc".
std::string documentPath(const QString& path) {
    return std::string("/v1/projects/") + kProject + "/databases/(default)/documents/" +
           path.toStdString();
}

// Returns a null value when there is no answer or the status is not 200; parsing runs with
// exceptions off, so a malformed body gives a discarded value. Either way is_object() is false,
// which is what callers test.
json post(int port, const std::string& path, const json& body,
          const httplib::Headers& headers = {}) {
    httplib::Client client(kHost, port);
    const auto result = client.Post(path, headers, body.dump(), "application/json");
    if (!result || result->status != 200)
        return json();
    return json::parse(result->body, nullptr, false);
}

} // namespace

EmulatorAdmin::~EmulatorAdmin() {
    for (const QString& path : documents_)
        deleteDocument(path);
    for (const QString& uid : accounts_)
        deleteAccount(uid);
}

bool EmulatorAdmin::deleteAccount(const QString& uid) {
    return post(kAuthPort, adminPath("accounts:delete"), {{"localId", uid.toStdString()}}, kOwner)
        .is_object();
}

fb::Settings EmulatorAdmin::settings() {
    fb::Settings settings;
    settings.apiKey = QStringLiteral("test-key");
    settings.projectId = QString::fromLatin1(kProject);
    settings.authEmulatorHost = QStringLiteral("%1:%2").arg(kHost).arg(kAuthPort);
    settings.firestoreEmulatorHost = QStringLiteral("%1:%2").arg(kHost).arg(kFirestorePort);
    settings.requestTimeout = std::chrono::seconds(10);
    settings.listenInterval = kListenInterval;
    return settings;
}

// Each probe gives up connecting after 2 seconds; any HTTP answer, whatever its status, counts as
// the emulator being up.
std::optional<QString> EmulatorAdmin::unavailableReason() {
    httplib::Client auth(kHost, kAuthPort);
    auth.set_connection_timeout(2);
    if (!auth.Get((std::string("/emulator/v1/projects/") + kProject + "/config").c_str()))
        return QStringLiteral("The sign-in emulator does not answer on %1:%2: start the local "
                              "services with scripts/services.sh start")
            .arg(kHost)
            .arg(kAuthPort);
    httplib::Client firestore(kHost, kFirestorePort);
    firestore.set_connection_timeout(2);
    if (!firestore.Get("/"))
        return QStringLiteral("The document emulator does not answer on %1:%2: start the local "
                              "services with scripts/services.sh start (it needs the Debian "
                              "package google-cloud-cli-firestore-emulator)")
            .arg(kHost)
            .arg(kFirestorePort);
    return std::nullopt;
}

// The email takes the first 16 hex digits of a fresh UUID and the password a whole one, so
// parallel tests never collide on an address.
EmulatorAdmin::Account EmulatorAdmin::createAccount(bool verified) {
    Account account;
    account.email = QStringLiteral("user-%1@example.com")
                        .arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
    account.password = QStringLiteral("secret-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    const json created = post(kAuthPort, identityToolkit("accounts:signUp"),
                              {{"email", account.email.toStdString()},
                               {"password", account.password.toStdString()},
                               {"returnSecureToken", true}});
    // On failure the account is returned empty, with no uid, and nothing is recorded for deletion.
    if (!created.is_object() || !created.contains("localId"))
        return {};
    account.uid = QString::fromStdString(created["localId"].get<std::string>());
    accounts_.append(account.uid);
    // A verified account is made in two steps: an ordinary sign-up, then an administrator update
    // that marks the address verified.
    if (verified)
        post(kAuthPort, adminPath("accounts:update"),
             {{"localId", account.uid.toStdString()}, {"emailVerified", true}}, kOwner);
    return account;
}

QString EmulatorAdmin::verificationCodeFor(const QString& email) const {
    httplib::Client client(kHost, kAuthPort);
    const auto result =
        client.Get((std::string("/emulator/v1/projects/") + kProject + "/oobCodes").c_str());
    if (!result || result->status != 200)
        return {};
    const json codes = json::parse(result->body, nullptr, false);
    QString code;
    if (codes.is_object() && codes.contains("oobCodes")) {
        // Every matching entry overwrites code, so with two verification mails to the same address
        // the later one in the emulator's list is returned.
        for (const auto& entry : codes["oobCodes"]) {
            if (entry.value("email", "") == email.toStdString() &&
                entry.value("requestType", "") == "VERIFY_EMAIL")
                code = QString::fromStdString(entry.value("oobCode", ""));
        }
    }
    return code;
}

bool EmulatorAdmin::applyCode(const QString& code) const {
    const json answer =
        post(kAuthPort, identityToolkit("accounts:update"), {{"oobCode", code.toStdString()}});
    // The answer counts as success only when it reports the address as verified.
    return answer.is_object() && answer.value("emailVerified", false);
}

bool EmulatorAdmin::writeDocument(const QString& path, const json& fields) {
    httplib::Client client(kHost, kFirestorePort);
    const auto result = client.Patch(documentPath(path).c_str(), kOwner,
                                     json{{"fields", fields}}.dump(), "application/json");
    // The path is recorded once, even when the write failed, so the destructor still tries to
    // delete it.
    if (!documents_.contains(path))
        documents_.append(path);
    return result && result->status == 200;
}

bool EmulatorAdmin::deleteDocument(const QString& path) const {
    httplib::Client client(kHost, kFirestorePort);
    const auto result = client.Delete(documentPath(path).c_str(), kOwner);
    return result && result->status == 200;
}
