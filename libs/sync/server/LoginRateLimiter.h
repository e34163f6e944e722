#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace syncserver {

// Counts attempts per key (a user name's logins, an address's registrations)
// within a window: after `maxAttempts` in one window, further attempts are
// refused until it has passed. An attempt is counted before the work it
// guards runs, so attempts sent in parallel cannot slip past the limit; a
// successful login clears its name's count.
class LoginRateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    LoginRateLimiter(int maxAttempts, std::chrono::seconds window);

    struct Attempt {
        bool allowed = false;
        int counted = 0;           // attempts in the window, this one included
        int retryAfterSeconds = 0; // when refused
    };
    // Counts an attempt for `key` atomically, unless the key is blocked.
    Attempt countAttempt(const std::string& key, Clock::time_point now);
    void recordSuccess(const std::string& key);

private:
    struct Window {
        Clock::time_point start;
        int attempts = 0;
    };

    const int maxAttempts_;
    const std::chrono::seconds window_;
    std::mutex mutex_;
    std::map<std::string, Window> windows_;
};

} // namespace syncserver
