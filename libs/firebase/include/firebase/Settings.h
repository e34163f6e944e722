#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace fb {

// The services' project settings: the program reads them from the bundled
// resource "GoogleService-Info" (a property list chosen at build time); tests
// fill them in with the emulators' endpoints.
struct Settings {
    QString apiKey;
    QString projectId;
    // "host:port" of a local sign-in or document service; empty for the hosted one.
    QString authEmulatorHost;
    QString firestoreEmulatorHost;
    // Longest wait for one answer of a service, connecting included.
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(30)};
    // How often a document listener asks for its document again.
    std::chrono::milliseconds listenInterval{std::chrono::seconds(2)};

    // Reads API_KEY, PROJECT_ID, AUTH_EMULATOR_HOST and FIRESTORE_EMULATOR_HOST
    // from a property list; nullopt with `error` set when it is unreadable or
    // lacks the first two.
    static std::optional<Settings> fromPropertyList(const QByteArray& xml, QString* error);
    // The settings bundled with the program.
    static std::optional<Settings> bundled(QString* error);

    // Address of a sign-in method, e.g. "accounts:signInWithPassword".
    QString identityToolkitUrl(const QString& method) const;
    QString secureTokenUrl() const;
    // Root of the project's documents: ".../databases/(default)/documents".
    QString documentsUrl() const;
};

} // namespace fb
