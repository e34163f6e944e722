#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <map>

class QSocketNotifier;

namespace fb {

struct HttpRequest {
    QByteArray method = "GET";
    QString url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};
};

struct HttpResponse {
    // 0 when no answer came (see transportError).
    long status = 0;
    QByteArray body;
    // Set when the request failed before an answer: no connection, time-out.
    bool timedOut = false;
    QString transportError;
};

// HTTP requests with libcurl's multi interface, driven by the Qt event loop of
// the owner's thread: no thread of its own and nothing that blocks. Completions
// run from the event loop, never inside send(); a destroyed client drops the
// requests still under way without calling their completions.
class HttpClient : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const HttpResponse&)>;

    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    void send(const HttpRequest& request, Completion done);

private:
    struct Transfer;
    struct SocketWatch {
        QSocketNotifier* read;
        QSocketNotifier* write;
    };

    static int onSocketChange(CURL* easy, int socket, int what, void* client, void* socketData);
    static int onTimerChange(CURLM* multi, long timeoutMs, void* client);

    void watchSocket(int socket, int what);
    void act(int socket, int events);
    void collectFinished();

    CURLM* multi_;
    QTimer timer_;
    std::map<int, SocketWatch> sockets_;
    std::map<CURL*, Transfer*> transfers_;
};

} // namespace fb
