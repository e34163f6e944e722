#pragma once

#include <firebase/DocumentSnapshot.h>
#include <firebase/Error.h>
#include <firebase/ListenerRegistration.h>

#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace fb {

class Firestore;

// A document by its path ("users/<uid>"). Completions run later on the
// Firestore's thread (the main thread), only while the Firestore exists.
// Requests carry the signed-in user's id token.
class DocumentReference {
public:
    using SnapshotCallback =
        std::function<void(std::optional<DocumentSnapshot>, std::optional<Error>)>;
    using DoneCallback = std::function<void(std::optional<Error>)>;

    DocumentReference(Firestore* firestore, QString path);

    QString path() const { return path_; }
    QString documentID() const;

    // The document now; a missing document is a snapshot without data.
    void getDocument(SnapshotCallback done) const;
    // Writes `fields`. With `merge` only the fields given change (nested maps
    // merge too) and the others stay; without it they replace the document.
    // Either creates the document when it is missing.
    void setData(const QVariantMap& fields, bool merge, DoneCallback done) const;
    // Changes the fields given and keeps the others, like a merged setData, but
    // fails when the document is missing instead of creating it.
    void updateData(const QVariantMap& fields, DoneCallback done) const;
    // Calls `listener` with the current snapshot, then once for every change of
    // the document's data (existence included), within a few seconds of it. A
    // refusal (such as the access rules) arrives as an error and ends the
    // listener; a service that is unreachable for a while is asked again.
    ListenerRegistration addSnapshotListener(SnapshotCallback listener) const;

private:
    QPointer<Firestore> firestore_;
    QString path_;
};

} // namespace fb
