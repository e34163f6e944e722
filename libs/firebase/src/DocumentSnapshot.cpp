/*
 * Pairs a document path with its fields, which are absent when the document does not exist.
 */
#include <firebase/DocumentSnapshot.h>

namespace fb {

DocumentSnapshot::DocumentSnapshot(QString path, std::optional<QVariantMap> fields)
    : path_(std::move(path)), fields_(std::move(fields)) {}

QString DocumentSnapshot::documentID() const {
    return path_.section(QLatin1Char('/'), -1);
}

} // namespace fb
