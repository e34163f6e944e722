/*
 * Keeps one counting window per key in a map guarded by a mutex. countAttempt starts or restarts
 * the window, refuses once maxAttempts_ are counted and otherwise counts; recordSuccess drops the
 * key.
 */
#include "LoginRateLimiter.h"

namespace syncserver {

LoginRateLimiter::LoginRateLimiter(int maxAttempts, std::chrono::seconds window)
    : maxAttempts_(maxAttempts), window_(window) {}

LoginRateLimiter::Attempt LoginRateLimiter::countAttempt(const std::string& key,
                                                         Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // Past 100000 keys, expired windows are swept first, which bounds the map's growth.
    if (windows_.size() > 100000)
        std::erase_if(windows_,
                      [&](const auto& entry) { return now >= entry.second.start + window_; });
    auto& window = windows_[key];
    if (window.attempts == 0 || now >= window.start + window_)
        window = {now, 0};
    if (window.attempts >= maxAttempts_) {
        using namespace std::chrono;
        // One second is added so a retry is never early: 59.4 s left truncates to 59 and is
        // reported as 60.
        const auto left = duration_cast<seconds>(window.start + window_ - now).count() + 1;
        return {false, window.attempts, static_cast<int>(left)};
    }
    return {true, ++window.attempts, 0};
}

void LoginRateLimiter::recordSuccess(const std::string& key) {
    std::lock_guard lock(mutex_);
    windows_.erase(key);
}

} // namespace syncserver
