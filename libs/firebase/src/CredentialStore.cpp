/*
 * Loads, saves and removes one secret in the system keychain, and falls back to a file when no
 * keychain backend answers. Requests wait in a queue and run one at a time. enqueue starts runNext
 * from the event loop only when the store is idle, and each finish queues the next step before it
 * calls the completion, so busy_ stays set until runNext finds the queue empty. Once a keychain
 * job reports the keychain unavailable, that request and every later one go to the file.
 */
#include <firebase/CredentialStore.h>

#include "SecretFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QStandardPaths>

#include <qt6keychain/keychain.h>

namespace fb {

namespace {

// Failures that mean no Secret Service answers here, as opposed to an entry
// that is missing or access that the user refused.
bool keychainIsUnavailable(QKeychain::Error error) {
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError;
}

} // namespace

// Example: project "demo" gives the key "signed-in-user/demo" under the application's name, and
// the file credentials/demo.json in the app data folder.
CredentialStore::Location CredentialStore::defaultLocation(const QString& projectId) {
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString service = QCoreApplication::applicationName();
    return Location{
        service, QStringLiteral("signed-in-user/") + projectId,
        QDir(dataFolder)
            .filePath(QStringLiteral("credentials/") + projectId + QStringLiteral(".json"))};
}

CredentialStore::CredentialStore(Location location, QObject* parent)
    : QObject(parent), location_(std::move(location)) {}

CredentialStore::~CredentialStore() = default;

void CredentialStore::load(LoadCallback done) {
    // A load reports through loaded, while saves and removes report through done, so finish calls
    // exactly one of them.
    enqueue(Request{Operation::Load, {}, std::move(done), {}});
}

void CredentialStore::save(const QByteArray& secret, DoneCallback done) {
    enqueue(Request{Operation::Save, secret, {}, std::move(done)});
}

void CredentialStore::remove(DoneCallback done) {
    enqueue(Request{Operation::Remove, {}, {}, std::move(done)});
}

void CredentialStore::enqueue(Request request) {
    queue_.push_back(std::move(request));
    if (!busy_) {
        busy_ = true;
        // Start from the event loop so that no completion runs inside the caller.
        QMetaObject::invokeMethod(this, &CredentialStore::runNext, Qt::QueuedConnection);
    }
}

void CredentialStore::runNext() {
    if (queue_.empty()) {
        busy_ = false;
        return;
    }
    Request request = std::move(queue_.front());
    queue_.pop_front();
    // keychainUnavailable_ is only ever set and never cleared, so the file stays in use for the
    // rest of the store's lifetime.
    if (keychainUnavailable_)
        runInFile(request);
    else
        runInKeychain(std::move(request));
}

void CredentialStore::runInKeychain(Request request) {
    // Jobs have no parent: a store destroyed by a completion must not delete
    // the job that is still emitting; the job deletes itself when done.
    QKeychain::Job* job = nullptr;
    switch (request.operation) {
    case Operation::Load:
        job = new QKeychain::ReadPasswordJob(location_.keychainService);
        break;
    case Operation::Save: {
        auto* write = new QKeychain::WritePasswordJob(location_.keychainService);
        write->setBinaryData(request.secret);
        job = write;
        break;
    }
    case Operation::Remove:
        job = new QKeychain::DeletePasswordJob(location_.keychainService);
        break;
    }
    job->setKey(location_.keychainKey);
    job->setAutoDelete(true);
    connect(job, &QKeychain::Job::finished, this, [this, request](QKeychain::Job* finished) {
        const QKeychain::Error error = finished->error();
        if (keychainIsUnavailable(error)) {
            keychainUnavailable_ = true;
            // The same request is retried in the file, so the caller still sees exactly one
            // completion.
            runInFile(request);
            return;
        }
        if (error == QKeychain::NoError) {
            std::optional<QByteArray> secret;
            if (request.operation == Operation::Load)
                secret = static_cast<QKeychain::ReadPasswordJob*>(finished)->binaryData();
            finish(request, secret, std::nullopt);
        } else if (error == QKeychain::EntryNotFound) {
            finish(request, std::nullopt, std::nullopt);
        } else {
            finish(request, std::nullopt,
                   Error(Error::Code::Storage,
                         QStringLiteral("The keychain refused: %1").arg(finished->errorString())));
        }
    });
    job->start();
}

void CredentialStore::runInFile(const Request& request) {
    // Runs synchronously, but the next request still starts from the event loop because finish
    // queues runNext.
    const SecretFile file(location_.fallbackFile);
    std::optional<Error> error;
    std::optional<QByteArray> secret;
    switch (request.operation) {
    case Operation::Load:
        secret = file.read(&error);
        break;
    case Operation::Save:
        error = file.write(request.secret);
        break;
    case Operation::Remove:
        error = file.remove();
        break;
    }
    finish(request, std::move(secret), std::move(error));
}

void CredentialStore::finish(const Request& request, std::optional<QByteArray> secret,
                             std::optional<Error> error) {
    // The completion may destroy this store: step to the next request first, from the event loop.
    QMetaObject::invokeMethod(this, &CredentialStore::runNext, Qt::QueuedConnection);
    if (request.loaded)
        request.loaded(std::move(secret), std::move(error));
    else if (request.done)
        request.done(std::move(error));
}

} // namespace fb
