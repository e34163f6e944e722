#pragma once

#include <firebase/Settings.h>

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>

// Plays the companion web application and the console against the local
// emulators: makes accounts and documents with administrator rights, reads
// the verification codes the sign-in emulator "sent", and removes on
// destruction exactly what it made, so that tests running in parallel keep
// their own accounts.
class EmulatorAdmin {
public:
    struct Account {
        QString uid;
        QString email;
        QString password;
    };

    EmulatorAdmin() = default;
    ~EmulatorAdmin();
    EmulatorAdmin(const EmulatorAdmin&) = delete;
    EmulatorAdmin& operator=(const EmulatorAdmin&) = delete;

    // How often the tests' document listeners ask again: short, so that a test waits a few
    // rounds of them in about a second.
    static constexpr std::chrono::milliseconds kListenInterval{250};

    // Client settings for the emulators, with a short request time-out and listen interval.
    static fb::Settings settings();
    // Why the tests cannot run: a sentence naming the emulator that does not
    // answer and how to start it; nullopt when both answer.
    static std::optional<QString> unavailableReason();

    Account createAccount(bool verified);
    // Removes the account from the sign-in service, as a service that lost its data would.
    bool deleteAccount(const QString& uid);
    // The code of the latest verification e-mail sent to `email`; empty if none.
    QString verificationCodeFor(const QString& email) const;
    // Applies a verification code as the link in the e-mail would.
    bool applyCode(const QString& code) const;

    // Writes the document with the rules bypassed, as another writer.
    bool writeDocument(const QString& path, const nlohmann::json& fields);
    bool deleteDocument(const QString& path) const;

private:
    QStringList accounts_;
    QStringList documents_;
};
