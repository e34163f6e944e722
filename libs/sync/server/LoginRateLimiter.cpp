#include "LoginRateLimiter.h"

namespace syncserver {

LoginRateLimiter::LoginRateLimiter(int maxFailures, std::chrono::seconds window)
    : maxFailures_(maxFailures), window_(window) {}

int LoginRateLimiter::blockedForSeconds(const std::string& userName, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(userName);
    if (it == windows_.end())
        return 0;
    const auto end = it->second.start + window_;
    if (now >= end) {
        windows_.erase(it);
        return 0;
    }
    if (it->second.failures < maxFailures_)
        return 0;
    using namespace std::chrono;
    return static_cast<int>(duration_cast<seconds>(end - now).count()) + 1;
}

int LoginRateLimiter::recordFailure(const std::string& userName, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (windows_.size() > 100000)
        std::erase_if(windows_,
                      [&](const auto& entry) { return now >= entry.second.start + window_; });
    auto& window = windows_[userName];
    if (window.failures == 0 || now >= window.start + window_)
        window = {now, 0};
    return ++window.failures;
}

void LoginRateLimiter::recordSuccess(const std::string& userName) {
    std::lock_guard lock(mutex_);
    windows_.erase(userName);
}

} // namespace syncserver
