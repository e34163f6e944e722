/*
 * Builds document references inside a collection by joining paths with a slash: "users" and
 * "alice" give "users/alice".
 */
#include <firebase/CollectionReference.h>

#include <firebase/Firestore.h>

namespace fb {

CollectionReference::CollectionReference(Firestore* firestore, QString path)
    : firestore_(firestore), path_(std::move(path)) {}

DocumentReference CollectionReference::document(const QString& documentID) const {
    return DocumentReference(firestore_, path_ + QLatin1Char('/') + documentID);
}

} // namespace fb
