#pragma once

#include <QPointer>

namespace fb {

class Firestore;

// Handle of a snapshot listener. Dropping it leaves the listener running;
// remove() stops it, and no snapshot arrives after that.
class ListenerRegistration {
public:
    ListenerRegistration() = default;
    ListenerRegistration(Firestore* firestore, int listenerId);

    void remove();

private:
    QPointer<Firestore> firestore_;
    int listenerId_ = 0;
};

} // namespace fb
