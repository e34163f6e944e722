/*
 * Sends HTTP requests through one libcurl multi handle whose sockets and timer are watched by Qt.
 * curl says which sockets to poll through onSocketChange and watchSocket, and when to wake through
 * onTimerChange. Each notifier or timer event calls act, which lets curl make progress and then
 * hands every finished transfer to collectFinished. Each request lives in a Transfer, held in
 * transfers_ from send until it finishes or the client is destroyed. Completions are posted back
 * to the event loop rather than called directly.
 */
#include "HttpClient.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <curl/curl.h>

#include <mutex>

namespace fb {

// Everything one request needs while curl works on it; the destructor frees the header list and
// the easy handle, so deleting a Transfer ends its curl state too.
struct HttpClient::Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    // Kept here because curl reads the body from this buffer for the whole transfer instead of
    // copying it.
    QByteArray requestBody;
    HttpResponse response;
    Completion done;
    // curl writes a detailed message here when the transfer fails; collectFinished uses it only
    // when it is not empty.
    char errorText[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        curl_slist_free_all(headers);
        curl_easy_cleanup(easy);
    }
};

namespace {

// Returns the full byte count to tell curl that every byte was taken; any smaller value would make
// curl abort the transfer.
size_t appendToBody(char* data, size_t size, size_t count, void* body) {
    static_cast<QByteArray*>(body)->append(data, static_cast<qsizetype>(size * count));
    return size * count;
}

} // namespace

HttpClient::HttpClient(QObject* parent) : QObject(parent) {
    // curl_global_init must run before any other curl call and is not thread-safe, so call_once
    // runs it once for every client in the process.
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    multi_ = curl_multi_init();
    // Both callbacks get `this` as their data pointer, which is how the static functions reach
    // this client.
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &HttpClient::onSocketChange);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &HttpClient::onTimerChange);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);

    timer_.setSingleShot(true);
    // CURL_SOCKET_TIMEOUT tells curl that no socket is ready, so it only handles its own
    // deadlines.
    connect(&timer_, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

HttpClient::~HttpClient() {
    // Each handle leaves the multi handle before its Transfer is deleted and its easy handle
    // cleaned up; the completions of these requests are never called.
    for (auto& [easy, transfer] : transfers_) {
        curl_multi_remove_handle(multi_, easy);
        delete transfer;
    }
    transfers_.clear();
    curl_multi_cleanup(multi_);
}

void HttpClient::send(const HttpRequest& request, Completion done) {
    auto* transfer = new Transfer;
    transfer->done = std::move(done);
    transfer->requestBody = request.body;
    CURL* easy = curl_easy_init();
    transfer->easy = easy;

    // libcurl copies string options such as the URL, so this local buffer may go; the body is not
    // copied, hence the Transfer's own copy.
    const QByteArray url = request.url.toUtf8();
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.constData());
    // A GET sends no body. Any other method sends the body with an explicit size, so the body is
    // not cut off at its first zero byte.
    if (request.method != "GET") {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->requestBody.constData());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(transfer->requestBody.size()));
    }
    // Each header pair becomes one "name: value" line.
    for (const auto& [name, value] : request.headers)
        transfer->headers = curl_slist_append(transfer->headers, (name + ": " + value).constData());
    // libcurl adds "Expect: 100-continue" to larger bodies, which costs a round trip.
    transfer->headers = curl_slist_append(transfer->headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);

    // One limit covers both the whole transfer and the connect phase: the default 30 s gives 30000
    // ms to each.
    const auto timeoutMs = static_cast<long>(request.timeout.count());
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    // Keeps curl from using process signals for its time-outs.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Requests to the local machine bypass any proxy set in the environment.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    // An empty string asks for every encoding curl supports; curl decodes the body before
    // appendToBody sees it.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &appendToBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer->response.body);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer);

    // Registered before the handle is added, so collectFinished finds the Transfer when curl
    // reports it done.
    transfers_[easy] = transfer;
    // Adding the handle only sets curl's timer; the transfer starts from the event loop.
    curl_multi_add_handle(multi_, easy);
}

// Returning 0 tells curl that the socket change was handled.
int HttpClient::onSocketChange(CURL*, int socket, int what, void* client, void*) {
    static_cast<HttpClient*>(client)->watchSocket(socket, what);
    return 0;
}

int HttpClient::onTimerChange(CURLM*, long timeoutMs, void* client) {
    auto* self = static_cast<HttpClient*>(client);
    // curl must not be re-entered from its own callback: the timer runs it
    // from the event loop, at once when timeoutMs is 0.
    if (timeoutMs < 0)
        self->timer_.stop();
    else
        self->timer_.start(static_cast<int>(timeoutMs));
    return 0;
}

// curl asks to watch a socket for reading, for writing, for both, or to forget it; each socket
// gets one read and one write notifier, made on first use and then switched on or off.
void HttpClient::watchSocket(int socket, int what) {
    auto found = sockets_.find(socket);
    if (what == CURL_POLL_REMOVE) {
        if (found != sockets_.end()) {
            // This may run inside one of the notifiers' own signals: switch them
            // off now (curl may reuse the descriptor at once) and delete them later.
            for (QSocketNotifier* notifier : {found->second.read, found->second.write}) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
            sockets_.erase(found);
        }
        return;
    }
    if (found == sockets_.end()) {
        SocketWatch watch{new QSocketNotifier(socket, QSocketNotifier::Read, this),
                          new QSocketNotifier(socket, QSocketNotifier::Write, this)};
        connect(watch.read, &QSocketNotifier::activated, this,
                [this, socket] { act(socket, CURL_CSELECT_IN); });
        connect(watch.write, &QSocketNotifier::activated, this,
                [this, socket] { act(socket, CURL_CSELECT_OUT); });
        found = sockets_.emplace(socket, watch).first;
    }
    // For example, CURL_POLL_OUT switches the read notifier off and the write notifier on;
    // CURL_POLL_INOUT switches both on.
    found->second.read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    found->second.write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

// The running count is not used; finished transfers are found through curl's message queue
// instead.
void HttpClient::act(int socket, int events) {
    int running = 0;
    curl_multi_socket_action(multi_, socket, events, &running);
    collectFinished();
}

void HttpClient::collectFinished() {
    int pending = 0;
    // Drains every queued message, but acts only on finished transfers.
    while (CURLMsg* message = curl_multi_info_read(multi_, &pending)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        curl_multi_remove_handle(multi_, easy);
        Transfer* transfer = transfers_[easy];
        // Erased before the Transfer is deleted, so the map never keeps a pointer to a deleted
        // Transfer.
        transfers_.erase(easy);

        HttpResponse response = std::move(transfer->response);
        // CURLE_OK only means an answer arrived: a 404 or 500 also takes this branch, with the
        // HTTP code as status.
        if (result == CURLE_OK) {
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
        } else {
            // Status 0 marks that no answer came; curl's detailed text is preferred over the
            // generic text for the result code.
            response.status = 0;
            response.timedOut = result == CURLE_OPERATION_TIMEDOUT;
            response.transportError = QString::fromUtf8(
                transfer->errorText[0] != '\0' ? transfer->errorText : curl_easy_strerror(result));
        }
        // The completion and the response are moved out before the Transfer that holds them is
        // deleted.
        Completion done = std::move(transfer->done);
        delete transfer;
        // Completions run from a clean stack: they may send again or delete this client.
        QMetaObject::invokeMethod(
            this, [done = std::move(done), response = std::move(response)] { done(response); },
            Qt::QueuedConnection);
    }
}

} // namespace fb
