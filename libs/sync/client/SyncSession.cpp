#include "SyncSession.h"

#include "client/Logging.h"

#include "PendingChangeFilter.h"
#include "SyncAuth.h"
#include "SyncProtocol.h"

#include <QPointer>
#include <QUuid>

namespace syncclient {

using nlohmann::json;

namespace {

constexpr int requestTimeoutMs = 30000;
constexpr std::size_t maxChangesetsPerPush = 1000;
constexpr std::size_t maxBytesPerPush = 4 << 20;
const std::string clientIdKey = "client_id";
const std::string serverVersionKey = "server_version";

// 250 ms doubling to 5 s: quick after a blip, gentle on a server that is down.
int retryDelayMs(int failures) {
    return std::min(5000, 250 << std::min(failures - 1, 5));
}

bool isTokenProblem(const SyncError& error) {
    return error.httpStatus == 401 &&
           (error.code == QLatin1String(syncprotocol::error::tokenExpired) ||
            error.code == QLatin1String(syncprotocol::error::invalidToken));
}

// Failures that pass without anything changing on our side.
bool isTransient(const SyncError& error) {
    return error.httpStatus == 0 || error.httpStatus >= 500 || error.httpStatus == 429;
}

} // namespace

SyncSession::SyncSession(SyncSessionConfig config, SyncUserTokens tokens, QObject* parent)
    : QObject(parent), config_(std::move(config)), tokens_(std::move(tokens)),
      http_(config_.serverUrl) {
    pushRetry_.setSingleShot(true);
    pullRetry_.setSingleShot(true);
    connect(&pushRetry_, &QTimer::timeout, this, [this] { push(); });
    connect(&pullRetry_, &QTimer::timeout, this, [this] { pull(); });
}

SyncSession::~SyncSession() {
    http_.abortAll();
}

bool SyncSession::start() {
    store::Configuration local = config_.local;
    local.ownConnection = true;
    realm_ = store::Realm::open(local);
    if (!realm_) {
        report({QStringLiteral("database"),
                QStringLiteral("cannot open the local database %1").arg(local.path), 0});
        return false;
    }
    if (auto id = realm_->syncMeta(clientIdKey)) {
        clientId_ = QString::fromStdString(*id);
    } else {
        clientId_ = QUuid::createUuid().toString(QUuid::Id128);
        if (!realm_->applyRemote(json::array(), {{clientIdKey, clientId_.toStdString()}})) {
            report({QStringLiteral("database"), realm_->lastError(), 0});
            realm_.reset();
            return false;
        }
    }
    serverVersion_ =
        QString::fromStdString(realm_->syncMeta(serverVersionKey).value_or("0")).toLongLong();
    // What happened locally before this run is unknown: replay every echo of
    // a changeset that is still pending.
    readNewLocalChangesets();
    replayOwnUpTo_ = readUpTo_;
    localCommits_ = realm_->observeLocalCommits([this] { push(); });
    resume();
    return true;
}

void SyncSession::suspend() {
    suspended_ = true;
    pushRetry_.stop();
    pullRetry_.stop();
    http_.abortAll();
    pushing_ = pulling_ = false;
}

void SyncSession::resume() {
    if (!realm_)
        return;
    suspended_ = false;
    loginNeeded_ = false;
    pull();
    push();
}

void SyncSession::setTokens(const SyncUserTokens& tokens) {
    tokens_ = tokens;
    if (loginNeeded_ && realm_) {
        loginNeeded_ = false;
        pull();
        push();
    }
}

bool SyncSession::isUploadComplete() const {
    return realm_ && unacknowledged_.empty() && realm_->localChangesetsAfter(readUpTo_).empty();
}

void SyncSession::readNewLocalChangesets() {
    for (store::Changeset& changeset : realm_->localChangesetsAfter(readUpTo_)) {
        readUpTo_ = changeset.seq;
        unacknowledged_.push_back(std::move(changeset));
    }
}

void SyncSession::push() {
    if (suspended_ || pushing_ || refreshing_ || loginNeeded_ || pushRetry_.isActive())
        return;
    readNewLocalChangesets();
    if (unacknowledged_.empty())
        return;
    json changesets = json::array();
    std::size_t bytes = 0;
    for (const store::Changeset& changeset : unacknowledged_) {
        if (changesets.size() >= maxChangesetsPerPush || bytes >= maxBytesPerPush)
            break;
        bytes += changeset.ops.dump().size();
        changesets.push_back({{"seq", changeset.seq}, {"ops", changeset.ops}});
    }
    pushing_ = true;
    const json body{{"client", clientId_.toStdString()}, {"changesets", std::move(changesets)}};
    http_.post(config_.realmPath + QStringLiteral("/push"), body, tokens_.accessToken,
               requestTimeoutMs, [this](const SyncReply& reply) {
                   pushing_ = false;
                   if (reply.error)
                       return handleFailure(Direction::push, *reply.error);
                   pushFailures_ = 0;
                   lastError_.reset();
                   acknowledge(reply.body.value("acked", qint64(0)));
                   push();
               });
}

void SyncSession::pull() {
    if (suspended_ || pulling_ || refreshing_ || loginNeeded_ || pullRetry_.isActive())
        return;
    pulling_ = true;
    const QString path = config_.realmPath + QStringLiteral("/changes?after=%1&wait=%2")
                                                 .arg(serverVersion_)
                                                 .arg(syncprotocol::maxWaitMs);
    http_.get(path, tokens_.accessToken, syncprotocol::maxWaitMs + requestTimeoutMs,
              [this](const SyncReply& reply) {
                  pulling_ = false;
                  if (reply.error)
                      return handleFailure(Direction::pull, *reply.error);
                  const bool reconnected = pullFailures_ > 0;
                  pullFailures_ = 0;
                  if (!integrate(reply.body)) {
                      retryLater(Direction::pull, 6);
                      return;
                  }
                  lastError_.reset();
                  pull();
                  if (reconnected)
                      push();
              });
}

bool SyncSession::integrate(const json& answer) {
    const json& changesets = answer.value("changesets", json());
    if (!changesets.is_array()) {
        report({QStringLiteral("bad_reply"), QStringLiteral("the server sent no changesets"), 200});
        return false;
    }
    if (changesets.empty())
        return true;

    std::optional<PendingChangeFilter> pending; // built only when needed
    const auto pendingChanges = [&]() -> const PendingChangeFilter& {
        if (!pending) {
            readNewLocalChangesets();
            pending.emplace(unacknowledged_);
        }
        return *pending;
    };
    json ops = json::array();
    qint64 version = serverVersion_;
    qint64 ownSeen = ackedSeq_;
    const std::string me = clientId_.toStdString();
    for (const json& changeset : changesets) {
        const qint64 changesetVersion = changeset.value("version", qint64(0));
        const json& changesetOps = changeset.value("ops", json());
        if (changesetVersion <= version || !changesetOps.is_array())
            continue;
        version = changesetVersion;
        if (changeset.value("client", std::string()) == me) {
            const qint64 seq = changeset.value("seq", qint64(0));
            ownSeen = std::max(ownSeen, seq);
            if (seq > replayOwnUpTo_)
                continue; // nothing came between: the local copy already shows it
        }
        for (const json& op : pendingChanges().filter(changesetOps, ownSeen))
            ops.push_back(op);
        replayOwnUpTo_ = std::max(replayOwnUpTo_, pendingChanges().headSeq(ackedSeq_));
    }
    if (version == serverVersion_)
        return true;
    if (!realm_->applyRemote(ops, {{serverVersionKey, std::to_string(version)}})) {
        report({QStringLiteral("database"),
                QStringLiteral("cannot apply the server's changes: ") + realm_->lastError(), 0});
        return false;
    }
    serverVersion_ = version;
    acknowledge(ownSeen);
    return true;
}

void SyncSession::acknowledge(qint64 seq) {
    if (seq <= ackedSeq_)
        return;
    realm_->discardLocalChangesetsUpTo(seq);
    ackedSeq_ = seq;
    while (!unacknowledged_.empty() && unacknowledged_.front().seq <= seq)
        unacknowledged_.pop_front();
    readUpTo_ = std::max(readUpTo_, seq);
}

void SyncSession::handleFailure(Direction direction, const SyncError& error) {
    if (isTokenProblem(error)) {
        refreshToken(direction);
        return;
    }
    int& failures = direction == Direction::push ? pushFailures_ : pullFailures_;
    ++failures;
    // A refusal other than a passing one is reported once, and retried
    // slowly: the local changes stay queued, never dropped.
    if (!isTransient(error) || failures == 1)
        report(error);
    retryLater(direction, isTransient(error) ? failures : 6);
}

void SyncSession::retryLater(Direction direction, int failures) {
    QTimer& timer = direction == Direction::push ? pushRetry_ : pullRetry_;
    if (!suspended_)
        timer.start(retryDelayMs(failures));
}

void SyncSession::refreshToken(Direction retry) {
    afterRefresh_.push_back(retry);
    if (refreshing_)
        return;
    refreshing_ = true;
    QPointer<SyncSession> self(this);
    refreshSyncGrant(config_.serverUrl, tokens_.refreshToken, requestTimeoutMs,
                     [self](const SyncGrantResult& result) {
                         if (!self)
                             return;
                         self->refreshing_ = false;
                         auto waiting = std::exchange(self->afterRefresh_, {});
                         if (const auto* error = std::get_if<SyncError>(&result)) {
                             if (isTransient(*error)) {
                                 for (Direction direction : waiting)
                                     self->retryLater(direction, 3);
                                 return;
                             }
                             // The session is over for the server: the next login starts anew.
                             self->loginNeeded_ = true;
                             self->report(*error);
                             return;
                         }
                         self->tokens_.accessToken = std::get<SyncGrant>(result).accessToken;
                         if (!self->config_.tokenFile.isEmpty())
                             self->tokens_.save(self->config_.tokenFile);
                         if (self->suspended_)
                             return;
                         for (Direction direction : waiting)
                             direction == Direction::push ? self->push() : self->pull();
                     });
}

void SyncSession::report(const SyncError& error) {
    lastError_ = error;
    qCWarning(lcSync, "sync error: %s (%s)", qPrintable(error.description), qPrintable(error.code));
}

} // namespace syncclient
