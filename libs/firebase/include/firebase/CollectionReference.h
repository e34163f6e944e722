/*
 * Names a collection by its path on a Firestore and hands out references to the documents inside
 * it.
 */
#pragma once

#include <firebase/DocumentReference.h>

#include <QPointer>
#include <QString>

namespace fb {

class Firestore;

// A collection by its path ("users").
class CollectionReference {
public:
    CollectionReference(Firestore* firestore, QString path);

    QString path() const { return path_; }
    DocumentReference document(const QString& documentID) const;

private:
    // A guarded pointer that turns null once the Firestore is destroyed.
    QPointer<Firestore> firestore_;
    QString path_;
};

} // namespace fb
