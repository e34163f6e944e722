/*
 * Keeps user accounts and session tokens in an SQLite file and hands out access and refresh
 * tokens. registerUser, logIn and refresh each end in issueTokens, which writes both tokens'
 * hashes in one statement reused twice. authenticate and refresh read tokens back through
 * tokenOwner. mutex_ serialises every use of db_, and each caller takes it before calling
 * issueTokens or tokenOwner. logIn also consults limiter_, which has its own lock, and runs the
 * slow password check outside mutex_.
 */
#include "AccountStore.h"

#include "../common/SyncProtocol.h"
#include "ServerLog.h"

#include <sodium.h>

#include <ctime>

namespace syncserver {

namespace {

namespace error = syncprotocol::error;

// The first five attempts for a name in a 60-second window are checked; the sixth is refused until
// the window ends, and a successful login clears the count.
constexpr int maxFailedLogins = 5;
constexpr std::chrono::seconds failedLoginWindow{60};

std::int64_t unixNow() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// 32 random bytes become 43 URL-safe base64 characters without padding; the buffer size from
// sodium_base64_ENCODED_LEN also counts the terminator.
std::string randomToken() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char text[sodium_base64_ENCODED_LEN(sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, bytes, sizeof bytes,
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return text;
}

// 16 random bytes become 32 lowercase hex characters; the extra byte holds sodium_bin2hex's
// terminator.
std::string randomIdentity() {
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

// Tokens are stored hashed, so a copy of the accounts file grants nothing.
std::string tokenHash(const std::string& token) {
    // The hash is unkeyed, so the same token always gives the same hex string, which tokenOwner
    // can look up as the tokens table's primary key.
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

// The argon2id string embeds its salt and parameters, which is why passwordMatches needs nothing
// but the stored string; a failure throws instead of storing an empty hash.
std::string hashPassword(const std::string& password) {
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(
            hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return hash;
}

bool passwordMatches(const std::string& hash, const std::string& password) {
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// Checked for unknown user names too, so the answer takes as long either way.
const std::string& decoyHash() {
    // Computed once, on first use, so the first login that needs it pays for one extra argon2id
    // hash.
    static const std::string hash = hashPassword("decoy password");
    return hash;
}

ApiError invalidCredentials() {
    return {401, error::invalidCredentials, "unknown user name or wrong password"};
}

} // namespace

AccountStore::AccountStore(const std::string& path, std::chrono::seconds accessTokenLifetime,
                           std::chrono::seconds refreshTokenLifetime)
    : accessLifetime_(accessTokenLifetime), refreshLifetime_(refreshTokenLifetime), db_(path),
      limiter_(maxFailedLogins, failedLoginWindow) {
    // IF NOT EXISTS keeps the rows of an existing file; kind separates access rows from refresh
    // rows, and expires holds Unix seconds.
    db_.exec(R"(
        CREATE TABLE IF NOT EXISTS users(
            name TEXT PRIMARY KEY, identity TEXT NOT NULL UNIQUE,
            password_hash TEXT NOT NULL) WITHOUT ROWID;
        CREATE TABLE IF NOT EXISTS tokens(
            hash TEXT PRIMARY KEY, identity TEXT NOT NULL, user_name TEXT NOT NULL,
            kind TEXT NOT NULL, expires INTEGER NOT NULL) WITHOUT ROWID;
    )");
}

std::variant<SessionGrant, ApiError> AccountStore::registerUser(const std::string& userName,
                                                                const std::string& password) {
    // Hashing and the identity come before the lock, so the slow argon2id work does not hold up
    // other requests.
    const std::string hash = hashPassword(password);
    const std::string identity = randomIdentity();
    std::lock_guard lock(mutex_);
    SqliteTransaction transaction(db_);
    // The check and the insert share one transaction under mutex_, so of two registrations for one
    // name the second finds the row and gets 409.
    if (db_.prepare("SELECT 1 FROM users WHERE name = ?").bind(1, userName).hasRow())
        return ApiError{409, error::userExists, "the user name \"" + userName + "\" is taken"};
    db_.prepare("INSERT INTO users(name, identity, password_hash) VALUES(?, ?, ?)")
        .bind(1, userName)
        .bind(2, identity)
        .bind(3, hash)
        .run();
    SessionGrant grant = issueTokens(identity, userName, randomToken());
    transaction.commit();
    return grant;
}

std::variant<SessionGrant, ApiError> AccountStore::logIn(const std::string& userName,
                                                         const std::string& password) {
    // Counted before the slow hash check: guesses sent in parallel each take
    // a place in the limit before any of them is checked.
    const auto attempt = limiter_.countAttempt(userName, LoginRateLimiter::Clock::now());
    if (!attempt.allowed) {
        return ApiError{429, error::tooManyAttempts,
                        "too many failed logins for \"" + userName + "\"; try again in " +
                            std::to_string(attempt.retryAfterSeconds) + " s",
                        attempt.retryAfterSeconds};
    }

    std::string identity;
    // Starting from the decoy means an unknown name still goes through a full argon2id verify.
    std::string hash = decoyHash();
    {
        std::lock_guard lock(mutex_);
        auto user = db_.prepare("SELECT identity, password_hash FROM users WHERE name = ?");
        if (user.bind(1, userName).step()) {
            identity = user.text(0);
            hash = user.text(1);
        }
    }
    // identity.empty() refuses an unknown name even if the password verifies against the decoy
    // hash; the failed attempt stays counted in the limiter.
    if (!passwordMatches(hash, password) || identity.empty()) {
        logLine("failed login for \"" + userName + "\" (" + std::to_string(attempt.counted) +
                " in the last " + std::to_string(failedLoginWindow.count()) + " s)");
        return invalidCredentials();
    }
    limiter_.recordSuccess(userName);

    std::lock_guard lock(mutex_);
    // Old tokens are cleared only here: at time T, rows whose expiry is before T minus 86400 are
    // deleted.
    SqliteTransaction transaction(db_);
    // Expired tokens are kept a day so that their holders hear "expired".
    db_.prepare("DELETE FROM tokens WHERE expires < ?").bind(1, unixNow() - 86400).run();
    SessionGrant grant = issueTokens(identity, userName, randomToken());
    transaction.commit();
    return grant;
}

// The refresh token is kept: issueTokens writes its hash again with INSERT OR REPLACE, so its
// expiry moves forward while a new access token is issued.
std::variant<SessionGrant, ApiError> AccountStore::refresh(const std::string& refreshToken) {
    std::lock_guard lock(mutex_);
    auto owner = tokenOwner(refreshToken, "refresh");
    if (auto* failure = std::get_if<ApiError>(&owner))
        return *failure;
    auto user = db_.prepare("SELECT name FROM users WHERE identity = ?");
    if (!user.bind(1, std::get<std::string>(owner)).step())
        return ApiError{401, error::invalidToken, "the account of this token no longer exists"};
    const std::string userName = user.text(0);
    user.reset();
    SqliteTransaction transaction(db_);
    SessionGrant grant = issueTokens(std::get<std::string>(owner), userName, refreshToken);
    transaction.commit();
    return grant;
}

// tokenOwner expects mutex_ to be held, as it is here and in refresh.
std::variant<std::string, ApiError> AccountStore::authenticate(const std::string& accessToken) {
    std::lock_guard lock(mutex_);
    return tokenOwner(accessToken, "access");
}

std::variant<std::string, ApiError> AccountStore::tokenOwner(const std::string& token,
                                                             const std::string& kind) {
    // Matching on kind as well as hash keeps a refresh token from passing as an access token, and
    // the reverse.
    auto query = db_.prepare("SELECT identity, expires FROM tokens WHERE hash = ? AND kind = ?");
    // An empty token is refused before it is hashed or queried, through the short-circuit of ||.
    if (token.empty() || !query.bind(1, tokenHash(token)).bind(2, kind).step())
        return ApiError{401, error::invalidToken, "the " + kind + " token is not valid"};
    // Expiry is kept in whole seconds: a token stays good through its last second, so it never
    // lives shorter than its stated lifetime (one issued late in a second would otherwise).
    if (query.integer(1) < unixNow())
        return ApiError{401, error::tokenExpired, "the " + kind + " token has expired"};
    // Example: a token with expires 1000 still passes at second 1000 and fails from 1001.
    return query.text(0);
}

SessionGrant AccountStore::issueTokens(const std::string& identity, const std::string& userName,
                                       const std::string& refreshToken) {
    const std::string accessToken = randomToken();
    // OR REPLACE lets refresh overwrite the existing row of its own refresh token instead of
    // failing on the primary key.
    auto insert = db_.prepare("INSERT OR REPLACE INTO tokens(hash, identity, user_name, kind, "
                              "expires) VALUES(?, ?, ?, ?, ?)");
    insert.bind(1, tokenHash(accessToken)).bind(2, identity).bind(3, userName).bind(4, "access");
    insert.bind(5, unixNow() + accessLifetime_.count()).run();
    // All five values are bound again, so nothing from the access row carries over into the
    // refresh row.
    insert.bind(1, tokenHash(refreshToken)).bind(2, identity).bind(3, userName).bind(4, "refresh");
    insert.bind(5, unixNow() + refreshLifetime_.count()).run();
    // expiresIn reports the configured access lifetime, not the time left since the row was
    // written.
    return {identity, userName, accessToken, refreshToken, accessLifetime_.count()};
}

} // namespace syncserver
