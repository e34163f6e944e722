/*
 * Ties an observer's registration to the token's lifetime. Destroying the token, assigning to it
 * or calling invalidate removes the observer from its core, if that core still exists.
 */
#include "store/NotificationToken.h"

#include "RealmCore.h"

namespace store {

NotificationToken::NotificationToken(std::weak_ptr<detail::RealmCore> core, quint64 observerId)
    : core_(std::move(core)), observerId_(observerId) {}

// An id of 0 marks an empty token; the moved-from token gets 0, so only one of the two removes the
// observer.
NotificationToken::NotificationToken(NotificationToken&& other) noexcept
    : core_(std::move(other.core_)), observerId_(std::exchange(other.observerId_, 0)) {}

NotificationToken& NotificationToken::operator=(NotificationToken&& other) noexcept {
    if (this != &other) {
        invalidate();
        core_ = std::move(other.core_);
        observerId_ = std::exchange(other.observerId_, 0);
    }
    return *this;
}

NotificationToken::~NotificationToken() {
    invalidate();
}

void NotificationToken::invalidate() {
    if (observerId_ == 0)
        return;
    // A core that is already gone has no observer left to remove.
    if (auto core = core_.lock())
        core->removeObserver(observerId_);
    observerId_ = 0;
    core_.reset();
}

} // namespace store
