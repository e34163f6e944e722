#pragma once

#include <QtGlobal>

#include <memory>

namespace store {

namespace detail {
class RealmCore;
}

// Owns one observation: destroying, reassigning or invalidating the token ends it at once (no
// further handler call, even for a notification already queued).
class NotificationToken {
public:
    NotificationToken() = default;
    NotificationToken(std::weak_ptr<detail::RealmCore> core, quint64 observerId);
    NotificationToken(NotificationToken&& other) noexcept;
    NotificationToken& operator=(NotificationToken&& other) noexcept;
    NotificationToken(const NotificationToken&) = delete;
    NotificationToken& operator=(const NotificationToken&) = delete;
    ~NotificationToken();

    void invalidate();
    bool isValid() const { return observerId_ != 0; }

private:
    std::weak_ptr<detail::RealmCore> core_;
    quint64 observerId_ = 0;
};

} // namespace store
