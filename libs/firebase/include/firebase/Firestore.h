#pragma once

#include <firebase/CollectionReference.h>
#include <firebase/DocumentReference.h>
#include <firebase/Settings.h>

#include <QObject>
#include <QTimer>

#include <map>
#include <memory>

namespace fb {

class Auth;
class HttpClient;
struct HttpRequest;
struct HttpResponse;

// Client of the document service for one project. Documents are reached
// through collection(...).document(...); their calls are on DocumentReference.
class Firestore : public QObject {
    Q_OBJECT
public:
    // `auth` gives the id token that requests carry; it must outlive this.
    Firestore(Settings settings, Auth& auth, QObject* parent = nullptr);
    ~Firestore() override;

    CollectionReference collection(const QString& collectionPath);
    DocumentReference document(const QString& documentPath);

    // How often a listener asks for its document again (the settings' listenInterval); a change
    // applies from each listener's next round.
    std::chrono::milliseconds listenInterval() const { return settings_.listenInterval; }
    void setListenInterval(std::chrono::milliseconds interval);

private:
    friend class DocumentReference;
    friend class ListenerRegistration;

    struct Listener {
        QString path;
        DocumentReference::SnapshotCallback callback;
        bool delivered = false;
        std::optional<QVariantMap> lastData;
        QTimer pollTimer;
    };

    void getDocument(const QString& path, DocumentReference::SnapshotCallback done);
    enum class Existing { MayCreate, Required };
    void setData(const QString& path, const QVariantMap& fields, bool merge,
                 DocumentReference::DoneCallback done, Existing existing = Existing::MayCreate);
    int addListener(const QString& path, DocumentReference::SnapshotCallback callback);
    void removeListener(int listenerId);
    void poll(int listenerId);
    void onPolled(int listenerId, std::optional<DocumentSnapshot> snapshot,
                  std::optional<Error> error);
    // Sends `request` with the signed-in user's id token; `failed` runs instead
    // when the token cannot be had.
    void sendAuthorized(HttpRequest request, std::function<void(const HttpResponse&)> received,
                        std::function<void(const Error&)> failed);
    QString documentUrl(const QString& path) const;

    Settings settings_;
    Auth& auth_;
    std::unique_ptr<HttpClient> http_;
    std::map<int, std::unique_ptr<Listener>> listeners_;
    int nextListenerId_ = 1;
};

} // namespace fb
