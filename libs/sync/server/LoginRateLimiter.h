#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace syncserver {

// Slows down password guessing: after `maxFailures` failed logins for one
// user name within `window`, further attempts for that name are refused
// until the window has passed. A success clears the count.
class LoginRateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    LoginRateLimiter(int maxFailures, std::chrono::seconds window);

    // Seconds until the name may try again; 0 when it may try now.
    int blockedForSeconds(const std::string& userName, Clock::time_point now);
    // Returns the failures counted in the current window, this one included.
    int recordFailure(const std::string& userName, Clock::time_point now);
    void recordSuccess(const std::string& userName);

private:
    struct Window {
        Clock::time_point start;
        int failures = 0;
    };

    const int maxFailures_;
    const std::chrono::seconds window_;
    std::mutex mutex_;
    std::map<std::string, Window> windows_;
};

} // namespace syncserver
