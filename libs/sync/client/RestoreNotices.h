#pragma once

#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace syncclient {

// A sync session's restore of a local copy found damaged began or ended; at the end,
// `notRecovered` says why each change recovered from the damaged copy that could not be applied
// was left out.
struct RestoreNotice {
    QString localPath;
    bool restoring = false;
    std::vector<QString> notRecovered;
};
using RestoreObserver = std::function<void(const RestoreNotice&)>;

// Ends its observation when destroyed or reassigned.
class RestoreObservation {
public:
    RestoreObservation() = default;
    explicit RestoreObservation(quint64 id) : id_(id) {}
    RestoreObservation(RestoreObservation&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
    RestoreObservation& operator=(RestoreObservation&& other) noexcept;
    ~RestoreObservation();
    bool isValid() const { return id_ != 0; }

private:
    quint64 id_ = 0;
};

// `observer` hears of every session's restores while the answer lives. Main thread only.
[[nodiscard]] RestoreObservation observeRestores(RestoreObserver observer);
// Tells every observer (the sync manager does, for its sessions).
void announceRestore(const RestoreNotice& notice);

} // namespace syncclient
