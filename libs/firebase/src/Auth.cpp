/*
 * Signs in over HttpClient against the sign-in and token endpoints, keeps the signed-in user in
 * session_, and saves its refresh token and profile as JSON through the CredentialStore. signIn
 * and restoreUser start a session. idToken hands out the cached id token or queues callers behind
 * a single refresh, and reload and sendEmailVerification go through idToken first. Each sign-in
 * and sign-out bumps sessionGeneration_, and late answers compare the generation they captured so
 * they never touch a newer session. Token waiters get NotSignedIn whenever the session changes.
 */
#include <firebase/Auth.h>

#include "Logging.h"

#include "HttpClient.h"
#include "ServiceErrors.h"

#include <QMetaObject>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace fb {

using json = nlohmann::json;

namespace {

// An id token this close to its expiry is refreshed before it is handed out.
constexpr qint64 kRefreshMarginSeconds = 5 * 60;

// Parses without exceptions: malformed input gives a discarded value. A valid array or number is
// refused too, because every answer read here must be an object.
std::optional<json> parseJson(const QByteArray& body) {
    auto parsed = json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

// A missing key and a value that is not a string both give an empty QString, which callers treat
// as absent; {"uid": 7} gives "".
QString stringField(const json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string())
        return {};
    return QString::fromStdString(found->get<std::string>());
}

// True only for a present JSON true; an absent key, false or the string "true" all give false.
bool boolField(const json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

// Lifetimes come as decimal strings of seconds, so "3600" gives now plus one hour in UTC. An empty
// or unparsable value gives now, which makes the token count as expiring and forces the next
// idToken() to refresh it.
QDateTime expiryAfter(const QString& seconds) {
    bool ok = false;
    const qint64 lifetime = seconds.toLongLong(&ok);
    return QDateTime::currentDateTimeUtc().addSecs(ok ? lifetime : 0);
}

Error unreadableAnswer() {
    return Error(Error::Code::InvalidResponse,
                 QStringLiteral("The sign-in service gave an answer that could not be read."));
}

Error notSignedIn() {
    return Error(Error::Code::NotSignedIn, QStringLiteral("Nobody is signed in."));
}

// A POST of `body` to a sign-in method, e.g. "accounts:lookup".
HttpRequest jsonRequest(const Settings& settings, const QString& method, const json& body) {
    // Every sign-in method call is a JSON POST limited by the settings' request time-out.
    return HttpRequest{"POST",
                       settings.identityToolkitUrl(method),
                       {{"Content-Type", "application/json"}},
                       QByteArray::fromStdString(body.dump()),
                       settings.requestTimeout};
}

} // namespace

Auth::Auth(Settings settings, QObject* parent)
    : Auth(settings, CredentialStore::defaultLocation(settings.projectId), parent) {}

// The CredentialStore is a child QObject and is deleted with this object; http_ is owned through
// unique_ptr.
Auth::Auth(Settings settings, CredentialStore::Location credentials, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), http_(std::make_unique<HttpClient>()),
      store_(new CredentialStore(std::move(credentials), this)) {}

// Defined here so that unique_ptr<HttpClient> is destroyed where HttpClient.h gives the complete
// type.
Auth::~Auth() = default;

std::optional<User> Auth::currentUser() const {
    if (!session_)
        return std::nullopt;
    return session_->user;
}

void Auth::restoreUser(std::function<void(std::optional<User>)> done) {
    const quint64 generation = sessionGeneration_;
    store_->load([this, generation, done = std::move(done)](std::optional<QByteArray> secret,
                                                            std::optional<Error> error) {
        // A read error is only logged; done still runs with currentUser().
        if (error)
            qCWarning(lcFirebase).noquote()
                << "The stored sign-in could not be read:" << error->description();
        // A sign-in or sign-out since the call wins over what was stored.
        if (secret && generation == sessionGeneration_) {
            const auto stored = parseJson(*secret);
            const QString refreshToken = stored ? stringField(*stored, "refreshToken") : QString();
            const QString uid = stored ? stringField(*stored, "uid") : QString();
            // Both values are required: without the refresh token no id token can be had, and
            // without the uid there is no User.
            if (refreshToken.isEmpty() || uid.isEmpty()) {
                qCWarning(lcFirebase) << "The stored sign-in is unreadable and is ignored.";
            } else {
                // The id token stays empty with a null expiry, so the first idToken() refreshes it
                // from the stored refresh token. Email and verified flag come from the store and
                // may be stale until reload().
                session_ = Session{
                    User(uid, stringField(*stored, "email"), boolField(*stored, "emailVerified")),
                    refreshToken, QString(), QDateTime()};
            }
        }
        // Runs whether or not anything was stored or the load succeeded, so the caller hears back
        // once the store answers.
        done(currentUser());
    });
}

void Auth::signIn(const QString& email, const QString& password, UserCallback done) {
    const json body = {{"email", email.toStdString()},
                       {"password", password.toStdString()},
                       {"returnSecureToken", true}};
    const HttpRequest request =
        jsonRequest(settings_, QStringLiteral("accounts:signInWithPassword"), body);
    http_->send(request, [this, done = std::move(done)](const HttpResponse& response) {
        // A transport or service failure ends the sign-in here; the body is read only when no
        // error came back.
        if (auto error = authErrorOf(response))
            return done(std::nullopt, error);
        const auto answer = parseJson(response.body);
        Session session;
        if (answer) {
            session.refreshToken = stringField(*answer, "refreshToken");
            session.idToken = stringField(*answer, "idToken");
            session.idTokenExpiry = expiryAfter(stringField(*answer, "expiresIn"));
        }
        // An answer that is not JSON leaves both tokens empty and fails here as well.
        if (session.idToken.isEmpty() || session.refreshToken.isEmpty())
            return done(std::nullopt, unreadableAnswer());
        // The sign-in answer lacks the verified flag: read the account for it.
        fetchAccount(session.idToken, [this, session, done](std::optional<User> user,
                                                            std::optional<Error> error) mutable {
            if (error)
                return done(std::nullopt, error);
            // The sign-in takes effect only once the account has been read. The bump makes answers
            // begun under the previous session drop, and its token waiters get NotSignedIn.
            ++sessionGeneration_;
            finishTokenRequests(std::nullopt, notSignedIn());
            // user is set whenever error is not, because fetchAccount reports exactly one of the
            // two.
            session.user = *user;
            session_ = session;
            // done runs after the store answers, whatever the result; a storage failure is only
            // logged, so the sign-in still succeeds.
            storeSession([user, done] { done(user, std::nullopt); });
        });
    });
}

void Auth::reload(DoneCallback done) {
    // Taken before the token request, so that a lookup finishing after a sign-out or another
    // sign-in is not written into the newer session.
    const quint64 generation = sessionGeneration_;
    idToken([this, generation, done = std::move(done)](std::optional<QString> token,
                                                       std::optional<Error> error) {
        if (error)
            return done(error);
        fetchAccount(*token, [this, generation, done](std::optional<User> user,
                                                      std::optional<Error> lookupError) {
            if (lookupError)
                return done(lookupError);
            if (generation != sessionGeneration_ || !session_)
                return done(notSignedIn());
            // Stores only when the uid, email or verified flag changed. Verifying the address
            // flips the flag, for example, and rewrites the stored copy.
            const bool changed = !(session_->user == *user);
            session_->user = *user;
            if (changed)
                storeSession([done] { done(std::nullopt); });
            else
                done(std::nullopt);
        });
    });
}

void Auth::sendEmailVerification(DoneCallback done) {
    idToken([this, done = std::move(done)](std::optional<QString> token,
                                           std::optional<Error> error) {
        if (error)
            return done(error);
        // The body names no address; the user is identified only by the id token.
        const json body = {{"requestType", "VERIFY_EMAIL"}, {"idToken", token->toStdString()}};
        const HttpRequest request =
            jsonRequest(settings_, QStringLiteral("accounts:sendOobCode"), body);
        // Only success or the mapped error reaches done; the answer body is not read.
        http_->send(request, [done](const HttpResponse& response) { done(authErrorOf(response)); });
    });
}

void Auth::signOut(DoneCallback done) {
    // The store is cleared first, and the session is dropped only when that succeeds, so a failure
    // leaves the user signed in both here and in the store.
    store_->remove([this, done = std::move(done)](std::optional<Error> error) {
        if (error)
            return done(error);
        // Bumped before the reset so that refresh or lookup answers still in flight for the old
        // session drop.
        ++sessionGeneration_;
        session_.reset();
        finishTokenRequests(std::nullopt, notSignedIn());
        done(std::nullopt);
    });
}

void Auth::idToken(TokenCallback done) {
    if (!session_) {
        // Even immediate answers are queued, so done never runs inside this call. With this object
        // as the context, the queued call is skipped if the object is gone.
        QMetaObject::invokeMethod(
            this, [done = std::move(done)] { done(std::nullopt, notSignedIn()); },
            Qt::QueuedConnection);
        return;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The cached token is used only with more than 300 s left. A token with 299 s left is
    // refreshed, and one with 301 s is handed out. An invalid expiry gives secsTo 0, which also
    // refreshes.
    if (!session_->idToken.isEmpty() &&
        now.secsTo(session_->idTokenExpiry) > kRefreshMarginSeconds) {
        QMetaObject::invokeMethod(
            this,
            [done = std::move(done), token = session_->idToken] { done(token, std::nullopt); },
            Qt::QueuedConnection);
        return;
    }
    // Only the first waiter starts a refresh; later callers join it, and finishTokenRequests
    // answers them all together.
    tokenWaiters_.push_back(std::move(done));
    if (tokenWaiters_.size() == 1)
        refreshIdToken();
}

// Requires session_; idToken() calls it only after checking that there is one.
void Auth::refreshIdToken() {
    // Percent-encoding keeps characters such as + or & in the token from breaking the form.
    const QByteArray form =
        "grant_type=refresh_token&refresh_token=" + QUrl::toPercentEncoding(session_->refreshToken);
    HttpRequest request{"POST",
                        settings_.secureTokenUrl(),
                        {{"Content-Type", "application/x-www-form-urlencoded"}},
                        form,
                        settings_.requestTimeout};
    const quint64 generation = sessionGeneration_;
    http_->send(request, [this, generation](const HttpResponse& response) {
        // A sign-in or sign-out in the meantime has answered the waiters already.
        if (generation != sessionGeneration_ || !session_)
            return;
        // A refused refresh fails every waiter but keeps the session, so a later idToken() tries
        // again.
        if (auto error = authErrorOf(response))
            return finishTokenRequests(std::nullopt, error);
        const auto answer = parseJson(response.body);
        // The token endpoint names its fields in snake_case, unlike the camelCase answers of the
        // sign-in methods.
        const QString idToken = answer ? stringField(*answer, "id_token") : QString();
        const QString refreshToken = answer ? stringField(*answer, "refresh_token") : QString();
        if (idToken.isEmpty())
            return finishTokenRequests(std::nullopt, unreadableAnswer());
        session_->idToken = idToken;
        session_->idTokenExpiry = expiryAfter(stringField(*answer, "expires_in"));
        // A rotated refresh token is saved only when it differs; the save result is only logged by
        // storeSession.
        if (!refreshToken.isEmpty() && refreshToken != session_->refreshToken) {
            session_->refreshToken = refreshToken;
            storeSession([] {});
        }
        // The waiters are answered without waiting for the store to finish.
        finishTokenRequests(idToken, std::nullopt);
    });
}

void Auth::finishTokenRequests(std::optional<QString> token, const std::optional<Error>& error) {
    std::vector<TokenCallback> waiters;
    // Swapped out first, so a waiter that calls idToken() again starts a new queue and refresh
    // instead of re-entering this loop or being cleared.
    waiters.swap(tokenWaiters_);
    for (const auto& waiter : waiters)
        waiter(token, error);
}

// Needs no session: it reads the account of the token it is given, which lets signIn call it
// before session_ is set.
void Auth::fetchAccount(const QString& idToken, UserCallback done) {
    const json body = {{"idToken", idToken.toStdString()}};
    const HttpRequest request = jsonRequest(settings_, QStringLiteral("accounts:lookup"), body);
    http_->send(request, [done = std::move(done)](const HttpResponse& response) {
        if (auto error = authErrorOf(response))
            return done(std::nullopt, error);
        const auto answer = parseJson(response.body);
        // The lookup lists accounts under "users"; only the first is read, and a missing or empty
        // list counts as unreadable.
        if (!answer || !answer->contains("users") || !(*answer)["users"].is_array() ||
            (*answer)["users"].empty())
            return done(std::nullopt, unreadableAnswer());
        const json& account = (*answer)["users"][0];
        const QString uid = stringField(account, "localId");
        if (uid.isEmpty())
            return done(std::nullopt, unreadableAnswer());
        // A missing email gives an empty string, and a missing verified flag gives false.
        done(User(uid, stringField(account, "email"), boolField(account, "emailVerified")),
             std::nullopt);
    });
}

// Requires session_. It saves the refresh token and profile but not the id token, so each launch
// refreshes that first.
void Auth::storeSession(std::function<void()> then) {
    const json stored = {{"refreshToken", session_->refreshToken.toStdString()},
                         {"uid", session_->user.uid().toStdString()},
                         {"email", session_->user.email().toStdString()},
                         {"emailVerified", session_->user.isEmailVerified()}};
    store_->save(QByteArray::fromStdString(stored.dump()),
                 [then = std::move(then)](std::optional<Error> error) {
                     // The sign-in still holds for this launch; only the next one loses it.
                     if (error)
                         qCWarning(lcFirebase).noquote()
                             << "The signed-in user could not be kept for the next launch:"
                             << error->description();
                     then();
                 });
}

} // namespace fb
