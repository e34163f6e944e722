/*
 * Builds JSON requests to the sync server and turns each Qt network reply into a SyncReply holding
 * a status, the parsed body and an optional SyncError. request derives every QNetworkRequest from
 * the server URL and a path that may carry a query. post and get send that request through the
 * client's own QNetworkAccessManager and hand the reply to track, which calls the completion from
 * the reply's finished signal. abortAll marks and aborts the replies still owned by that manager,
 * and the mark keeps their completions from running.
 */
#include "SyncHttpClient.h"

#include "SyncProtocol.h"
#include "SyncTls.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace syncclient {

namespace {

SyncReply readReply(QNetworkReply* reply) {
    SyncReply result;
    // When no HTTP answer came (a connection, TLS or timeout failure), the status attribute is
    // unset and reads as 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = reply->isReadable() ? reply->readAll() : QByteArray();
    // Parsed without exceptions, an empty or non-JSON body becomes a discarded value, which is not
    // an object. The body is kept even on error, because callers read fields such as the refused
    // seq from it.
    result.body = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    const bool jsonObject = result.body.is_object();

    if (result.status == 0) {
        const auto failure = reply->error();
        QString code = QStringLiteral("network");
        if (failure == QNetworkReply::OperationCanceledError ||
            failure == QNetworkReply::TimeoutError)
            code = QStringLiteral("timeout");
        else if (failure == QNetworkReply::SslHandshakeFailedError)
            code = QStringLiteral("tls");
        result.error = SyncError{code, reply->errorString(), 0};
    } else if (result.status < 200 || result.status > 299) {
        // A refusal carrying string error and message fields keeps the server's own code, so
        // callers can compare it with the protocol's error constants. Any other refusal becomes
        // bad_reply, with the status in its description.
        const bool described = jsonObject &&
                               result.body.value("error", nlohmann::json()).is_string() &&
                               result.body.value("message", nlohmann::json()).is_string();
        result.error =
            described ? SyncError{QString::fromStdString(result.body["error"]),
                                  QString::fromStdString(result.body["message"]), result.status}
                      : SyncError{QStringLiteral("bad_reply"),
                                  QStringLiteral("the sync server answered %1 %2")
                                      .arg(result.status)
                                      .arg(reply->errorString()),
                                  result.status};
    } else if (!jsonObject) {
        result.error =
            SyncError{QStringLiteral("bad_reply"),
                      QStringLiteral("the sync server's answer is not JSON"), result.status};
    }
    return result;
}

} // namespace

SyncHttpClient::SyncHttpClient(QUrl serverUrl, QObject* parent)
    : QObject(parent), serverUrl_(std::move(serverUrl)) {
    // Replies are deleted only after their finished signal has been handled, so track's handler
    // can still read them, and abortAll finds only replies that still exist.
    network_.setAutoDeleteReplies(true);
}

QNetworkRequest SyncHttpClient::request(const QString& path, const QString& token,
                                        int timeoutMs) const {
    QUrl url = serverUrl_;
    const qsizetype query = path.indexOf(QLatin1Char('?'));
    // The server URL's path is replaced, not appended to: "/r/changes?after=5&wait=0" gives path
    // "/r/changes" and query "after=5&wait=0".
    url.setPath(query < 0 ? path : path.left(query));
    if (query >= 0)
        url.setQuery(path.mid(query + 1));
    QNetworkRequest request(url);
    request.setSslConfiguration(syncSslConfiguration());
    request.setRawHeader(syncprotocol::versionHeader, QByteArray::number(syncprotocol::version));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    request.setTransferTimeout(timeoutMs);
    // Compressing answers costs the server far more time than the bytes save
    // (brotli, which Qt would accept, above all).
    request.setRawHeader("Accept-Encoding", "identity");
    // The server speaks HTTP/1.1; skipping the HTTP/2 attempt saves a round trip.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return request;
}

QNetworkReply* SyncHttpClient::track(QNetworkReply* reply, Completion done) {
    // The client is the connection's context, so destroying it disconnects the handler and no
    // completion runs.
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        if (reply->property("corvAborted").toBool())
            return;
        done(readReply(reply));
    });
    return reply;
}

QNetworkReply* SyncHttpClient::post(const QString& path, const nlohmann::json& body,
                                    const QString& token, int timeoutMs, Completion done) {
    return track(
        network_.post(request(path, token, timeoutMs), QByteArray::fromStdString(body.dump())),
        std::move(done));
}

QNetworkReply* SyncHttpClient::get(const QString& pathAndQuery, const QString& token, int timeoutMs,
                                   Completion done) {
    return track(network_.get(request(pathAndQuery, token, timeoutMs)), std::move(done));
}

void SyncHttpClient::abortAll() {
    for (QNetworkReply* reply : network_.findChildren<QNetworkReply*>()) {
        reply->setProperty("corvAborted", true);
        // One whose answer is being handled right now has nothing left to end.
        if (!reply->isFinished())
            reply->abort();
    }
}

} // namespace syncclient
