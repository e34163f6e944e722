#pragma once

#include "ApiError.h"
#include "LoginRateLimiter.h"
#include "SqliteDatabase.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <variant>

namespace syncserver {

// What a successful register, login or refresh hands the client.
struct SessionGrant {
    std::string identity; // the user's stable id; names their database
    std::string userName;
    std::string accessToken;
    std::string refreshToken;
    std::int64_t expiresIn = 0; // seconds until the access token expires
};

// The accounts database: user names with argon2id password hashes, and the
// session tokens issued to them (stored as hashes only).
class AccountStore {
public:
    AccountStore(const std::string& path, std::chrono::seconds accessTokenLifetime,
                 std::chrono::seconds refreshTokenLifetime);

    std::variant<SessionGrant, ApiError> registerUser(const std::string& userName,
                                                      const std::string& password);
    std::variant<SessionGrant, ApiError> logIn(const std::string& userName,
                                               const std::string& password);
    std::variant<SessionGrant, ApiError> refresh(const std::string& refreshToken);
    // The identity an access token belongs to.
    std::variant<std::string, ApiError> authenticate(const std::string& accessToken);

private:
    SessionGrant issueTokens(const std::string& identity, const std::string& userName,
                             const std::string& refreshToken);
    std::variant<std::string, ApiError> tokenOwner(const std::string& token,
                                                   const std::string& kind);

    const std::chrono::seconds accessLifetime_;
    const std::chrono::seconds refreshLifetime_;
    std::mutex mutex_;
    SqliteDatabase db_;
    LoginRateLimiter limiter_;
};

} // namespace syncserver
