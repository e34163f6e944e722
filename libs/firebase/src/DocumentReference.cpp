/*
 * Forwards reads, writes and listener registration for one document path to its Firestore. A
 * reference without a Firestore does nothing and never calls back.
 */
#include <firebase/DocumentReference.h>

#include <firebase/Firestore.h>

namespace fb {

DocumentReference::DocumentReference(Firestore* firestore, QString path)
    : firestore_(firestore), path_(std::move(path)) {}

QString DocumentReference::documentID() const {
    // The ID is the last slash-separated segment: "users/alice" gives "alice".
    return path_.section(QLatin1Char('/'), -1);
}

void DocumentReference::getDocument(SnapshotCallback done) const {
    if (firestore_)
        firestore_->getDocument(path_, std::move(done));
}

void DocumentReference::setData(const QVariantMap& fields, bool merge, DoneCallback done) const {
    if (firestore_)
        firestore_->setData(path_, fields, merge, std::move(done));
}

void DocumentReference::updateData(const QVariantMap& fields, DoneCallback done) const {
    if (firestore_)
        firestore_->setData(path_, fields, true, std::move(done), Firestore::Existing::Required);
}

ListenerRegistration DocumentReference::addSnapshotListener(SnapshotCallback listener) const {
    if (!firestore_)
        return {};
    return ListenerRegistration(firestore_, firestore_->addListener(path_, std::move(listener)));
}

} // namespace fb
