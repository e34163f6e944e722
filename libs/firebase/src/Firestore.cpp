/*
 * Reads and writes documents over the Firestore REST interface and emulates snapshot listeners by
 * polling. Every request goes through sendAuthorized, which attaches the current user's ID token
 * when there is one. Paths are checked before any request is sent, and refusals are delivered from
 * the event loop so that no callback runs inside the caller. Each listener owns a single-shot
 * timer that is restarted only after a poll's answer, so polls for one listener never overlap. A
 * listener reports only when the data differs from what it last delivered.
 */
#include <firebase/Firestore.h>

#include <firebase/Auth.h>

#include "FirestoreValues.h"
#include "HttpClient.h"
#include "ServiceErrors.h"

#include <QMetaObject>
#include <QPointer>
#include <QUrl>

namespace fb {

using json = nlohmann::json;

namespace {

// "collection/document" pairs without empty names. Anything else would address
// a collection or the database root, whose answers read as a document.
bool isDocumentPath(const QString& path) {
    const QStringList segments = path.split(QLatin1Char('/'));
    // Examples: "users/alice" passes; "users" fails on its odd count, "users//alice" fails on its
    // empty segment, and "users/alice/" fails on both.
    return segments.size() % 2 == 0 && !segments.contains(QString());
}

Error malformedPath(const QString& path) {
    return Error(Error::Code::InvalidArgument,
                 QStringLiteral("\"%1\" is not the path of a document.").arg(path));
}

Error unreadableAnswer() {
    return Error(Error::Code::InvalidResponse,
                 QStringLiteral("The document service gave an answer that could not be read."));
}

} // namespace

Firestore::Firestore(Settings settings, Auth& auth, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), auth_(auth),
      http_(std::make_unique<HttpClient>()) {}

Firestore::~Firestore() = default;

CollectionReference Firestore::collection(const QString& collectionPath) {
    return CollectionReference(this, collectionPath);
}

DocumentReference Firestore::document(const QString& documentPath) {
    return DocumentReference(this, documentPath);
}

QString Firestore::documentUrl(const QString& path) const {
    QString url = settings_.documentsUrl();
    for (const QString& segment : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        url += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return url;
}

void Firestore::sendAuthorized(HttpRequest request,
                               std::function<void(const HttpResponse&)> received,
                               std::function<void(const Error&)> failed) {
    const auto send = [this, request, received](const QString& idToken) {
        HttpRequest signedRequest = request;
        if (!idToken.isEmpty())
            signedRequest.headers.append({"Authorization", "Bearer " + idToken.toUtf8()});
        http_->send(signedRequest, received);
    };
    // Without a signed-in user the request goes out bare, for the access rules to judge.
    if (!auth_.currentUser()) {
        send(QString());
        return;
    }
    // When idToken answers NotSignedIn, the request is also sent without a token; any other
    // failure goes to failed, and the response handler never runs.
    auth_.idToken([send, failed = std::move(failed)](std::optional<QString> token,
                                                     std::optional<Error> error) {
        if (token)
            send(*token);
        else if (error->code() == Error::Code::NotSignedIn)
            send(QString());
        else
            failed(*error);
    });
}

void Firestore::getDocument(const QString& path, DocumentReference::SnapshotCallback done) {
    if (!isDocumentPath(path)) {
        QMetaObject::invokeMethod(
            this, [done, path] { done(std::nullopt, malformedPath(path)); }, Qt::QueuedConnection);
        return;
    }
    sendAuthorized(
        HttpRequest{"GET", documentUrl(path), {}, {}, settings_.requestTimeout},
        [path, done](const HttpResponse& response) {
            // A 404 means the document is missing: the snapshot carries no fields, and no error is
            // reported.
            if (response.status == 404)
                return done(DocumentSnapshot(path, std::nullopt), std::nullopt);
            if (auto error = firestoreErrorOf(response))
                return done(std::nullopt, error);
            // The body is parsed without exceptions, so a body that is not JSON becomes a
            // discarded value, which fails the object check below.
            const auto document =
                json::parse(response.body.constData(),
                            response.body.constData() + response.body.size(), nullptr, false);
            if (!document.is_object())
                return done(std::nullopt, unreadableAnswer());
            // A document with no "fields" member exists but is empty, so it decodes to an empty
            // map.
            const auto fields =
                FirestoreValues::decodeFields(document.value("fields", json::object()));
            done(DocumentSnapshot(path, fields), std::nullopt);
        },
        [done](const Error& error) { done(std::nullopt, error); });
}

void Firestore::setData(const QString& path, const QVariantMap& fields, bool merge,
                        DocumentReference::DoneCallback done, Existing existing) {
    QString problem;
    // Encoding runs even for a bad path, but a bad path is reported ahead of a value that cannot
    // be encoded.
    const auto encoded = FirestoreValues::encodeFields(fields, &problem);
    std::optional<Error> refused;
    if (!isDocumentPath(path))
        refused = malformedPath(path);
    else if (!encoded)
        refused = Error(Error::Code::InvalidArgument,
                        QStringLiteral("The document cannot hold this write: %1.").arg(problem));
    // Without field paths a PATCH replaces the whole document: merging
    // nothing must change nothing.
    if (refused || (merge && fields.isEmpty())) {
        QMetaObject::invokeMethod(
            this, [done, refused] { done(refused); }, Qt::QueuedConnection);
        return;
    }
    QString url = documentUrl(path);
    if (merge) {
        QStringList mask;
        // Fields outside the mask keep their values. Example: {a: 1, b: {c: 2}} gives
        // "?updateMask.fieldPaths=a&updateMask.fieldPaths=b.c".
        for (const QString& fieldPath : FirestoreValues::mergeFieldPaths(fields))
            mask.append(QStringLiteral("updateMask.fieldPaths=") +
                        QString::fromLatin1(QUrl::toPercentEncoding(fieldPath)));
        url += QLatin1Char('?') + mask.join(QLatin1Char('&'));
    }
    if (existing == Existing::Required)
        url += QLatin1Char(merge ? '&' : '?') + QStringLiteral("currentDocument.exists=true");
    sendAuthorized(
        HttpRequest{"PATCH",
                    url,
                    {{"Content-Type", "application/json"}},
                    QByteArray::fromStdString(json{{"fields", *encoded}}.dump()),
                    settings_.requestTimeout},
        [done](const HttpResponse& response) { done(firestoreErrorOf(response)); },
        [done](const Error& error) { done(error); });
}

int Firestore::addListener(const QString& path, DocumentReference::SnapshotCallback callback) {
    // IDs only grow, so an ID that was removed earlier is never handed to a new listener.
    const int id = nextListenerId_++;
    auto listener = std::make_unique<Listener>();
    listener->path = path;
    listener->callback = std::move(callback);
    listener->pollTimer.setSingleShot(true);
    listener->pollTimer.setInterval(settings_.listenInterval);
    connect(&listener->pollTimer, &QTimer::timeout, this, [this, id] { poll(id); });
    listeners_.emplace(id, std::move(listener));
    // The first poll is queued so that the caller holds the returned ID before any callback runs.
    QMetaObject::invokeMethod(
        this, [this, id] { poll(id); }, Qt::QueuedConnection);
    return id;
}

void Firestore::setListenInterval(std::chrono::milliseconds interval) {
    settings_.listenInterval = interval;
    for (auto& [id, listener] : listeners_)
        listener->pollTimer.setInterval(interval);
}

void Firestore::removeListener(int listenerId) {
    // Erasing the listener destroys its timer, so no further polls start; an answer already in
    // flight finds no entry in onPolled and is dropped.
    listeners_.erase(listenerId);
}

void Firestore::poll(int listenerId) {
    const auto found = listeners_.find(listenerId);
    if (found == listeners_.end())
        return;
    getDocument(found->second->path, [this, listenerId](std::optional<DocumentSnapshot> snapshot,
                                                        std::optional<Error> error) {
        onPolled(listenerId, std::move(snapshot), std::move(error));
    });
}

void Firestore::onPolled(int listenerId, std::optional<DocumentSnapshot> snapshot,
                         std::optional<Error> error) {
    auto found = listeners_.find(listenerId);
    if (found == listeners_.end())
        return;
    Listener& listener = *found->second;
    // An unreachable service is asked again; a refusal ends the listener.
    if (error && error->isTransient()) {
        listener.pollTimer.start();
        return;
    }
    // The callback is copied because erasing the listener destroys the original.
    const auto callback = listener.callback;
    if (error) {
        listeners_.erase(found);
        callback(std::nullopt, error);
        return;
    }
    // The first answer always reports, even for a missing document; later answers report only when
    // the data has changed.
    const bool changed = !listener.delivered || listener.lastData != snapshot->data();
    listener.delivered = true;
    listener.lastData = snapshot->data();
    // The timer is restarted before the callback so that nothing touches the listener after the
    // callback, which may erase it.
    listener.pollTimer.start();
    // The callback may remove its listener or destroy this Firestore.
    if (changed)
        callback(snapshot, std::nullopt);
}

} // namespace fb
