#pragma once

#include "SyncError.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

class QNetworkReply;

namespace syncclient {

struct SyncReply {
    int status = 0;
    nlohmann::json body;
    std::optional<SyncError> error; // set for anything but a 2xx JSON answer
};

// JSON requests to the sync server over HTTPS, asynchronous on the thread
// that owns it; every request carries the protocol version and the sync TLS
// settings, and ends with exactly one call of its completion (unless the
// client is destroyed first).
class SyncHttpClient : public QObject {
public:
    explicit SyncHttpClient(QUrl serverUrl, QObject* parent = nullptr);

    using Completion = std::function<void(const SyncReply&)>;
    QNetworkReply* post(const QString& path, const nlohmann::json& body, const QString& token,
                        int timeoutMs, Completion done);
    QNetworkReply* get(const QString& pathAndQuery, const QString& token, int timeoutMs,
                       Completion done);
    // Ends every request in flight; their completions are not called.
    void abortAll();

    const QUrl& serverUrl() const { return serverUrl_; }

private:
    QNetworkRequest request(const QString& path, const QString& token, int timeoutMs) const;
    QNetworkReply* track(QNetworkReply* reply, Completion done);

    QUrl serverUrl_;
    QNetworkAccessManager network_;
};

} // namespace syncclient
