/*
 * Decides at launch whether this process is the user's primary instance, using a lock file and a
 * local socket named after `name` in one folder. start() tries the lock without waiting. The
 * holder listens on the socket and emits showRequested() for each "show" line a client sends. A
 * launch that finds the lock held connects as a client, writes the request and returns HandedOff,
 * retrying a while before returning Unreachable. Other lock errors let the process run as primary
 * without the lock.
 */
#include "appkit/SingleInstance.h"

#include "appkit/Logging.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace appkit {

namespace {

// This limit applies to each wait, both for connecting and for writing, in
// askRunningInstanceToShow.
constexpr int kTimeoutMs = 1000;
// A running instance that holds the lock may not listen yet: ask again for up to two seconds.
constexpr int kAttempts = 10;
// Each failed attempt can also spend up to kTimeoutMs waiting to connect, so the whole retry
// period may run longer than the sleeps alone.
constexpr int kRetryMs = 200;
const QByteArray kShowRequest = QByteArrayLiteral("show");

QString folderOrRuntime(const QString& folder) {
    if (!folder.isEmpty())
        return folder;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Falls back to the temporary folder when the platform reports no runtime folder.
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

} // namespace

SingleInstance::SingleInstance(const QString& name, const QString& folder, QObject* parent)
    : QObject(parent),
      socketPath_(QDir(folderOrRuntime(folder)).filePath(name + QStringLiteral(".socket"))),
      lock_(QDir(folderOrRuntime(folder)).filePath(name + QStringLiteral(".lock"))) {
    // Held for the whole run: only a lock whose process is gone counts as stale.
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Role SingleInstance::start() {
    if (lock_.tryLock(0)) {
        if (!listen())
            qCWarning(lcAppkit,
                      "appkit: cannot listen at %s: later launches will not find this one",
                      qPrintable(socketPath_));
        return Role::Primary;
    }
    // LockFailedError means another live process holds the lock. Any other error, such as a
    // missing permission, shows no rival, so the process runs anyway.
    if (lock_.error() != QLockFile::LockFailedError) {
        qCWarning(lcAppkit, "appkit: cannot use the instance lock beside %s; running without it",
                  qPrintable(socketPath_));
        return Role::Primary;
    }
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (askRunningInstanceToShow())
            return Role::HandedOff;
        // Sleeps the calling thread, so start() blocks for the whole retry period.
        QThread::msleep(kRetryMs);
    }
    return Role::Unreachable;
}

bool SingleInstance::askRunningInstanceToShow() {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(kTimeoutMs))
        return false;
    socket.write(kShowRequest + '\n');
    // The body is empty; each evaluation of the condition waits for more bytes to be written,
    // until the buffer is empty or a wait fails or times out.
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kTimeoutMs)) {
    }
    // The request counts as sent only if every byte has left the buffer.
    const bool sent = socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    return sent;
}

bool SingleInstance::listen() {
    // We hold the lock, so a socket file left here is one a crashed instance left behind.
    QLocalServer::removeServer(socketPath_);
    server_ = std::make_unique<QLocalServer>();
    // UserAccessOption limits the socket to the current user.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server_->nextPendingConnection()) {
            // Caps each client's buffered input at 64 bytes.
            client->setReadBufferSize(64);
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                // A request counts only once its newline has arrived. Lines other than "show" are
                // read and dropped.
                while (client->canReadLine()) {
                    if (client->readLine().trimmed() == kShowRequest)
                        emit showRequested();
                }
            });
        }
    });
    return server_->listen(socketPath_);
}

} // namespace appkit
