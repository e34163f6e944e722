/*
 * Stops one listener of the Firestore object by its id; remove() then forgets the object, so later
 * calls do nothing.
 */
#include <firebase/ListenerRegistration.h>

#include <firebase/Firestore.h>

namespace fb {

ListenerRegistration::ListenerRegistration(Firestore* firestore, int listenerId)
    : firestore_(firestore), listenerId_(listenerId) {}

void ListenerRegistration::remove() {
    if (firestore_)
        firestore_->removeListener(listenerId_);
    firestore_ = nullptr;
}

} // namespace fb
