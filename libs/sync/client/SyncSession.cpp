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
const std::string clientIdKey = "client_id";
const std::string serverVersionKey = "server_version";

// 250 ms doubling to 5 s: quick after a blip, gentle on a server that is down.
int retryDelayMs(int failures) {
    return std::min(5000, 250 << std::min(failures - 1, 5));
}

// A page this client cannot apply will not change by itself soon: 1 s doubling to 5 min.
int applyRetryDelayMs(int failures) {
    return std::min(300000, 1000 << std::min(failures - 1, 9));
}

std::size_t decimalDigits(qint64 n) {
    return std::to_string(n).size();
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
    local.maxChangesetBytes = syncprotocol::kMaxChangesetBytes;
    store::Result<store::Realm> opened = store::Realm::open(local);
    if (!opened) {
        stop(QStringLiteral("cannot open the local database %1: %2")
                 .arg(local.path, opened.error()));
        return false;
    }
    realm_ = std::move(opened).value();
    // The client id and the version reached are what keep this copy and the
    // server's apart: never guess them after a failed read.
    const store::Result<std::optional<std::string>> id = realm_->syncMeta(clientIdKey);
    const store::Result<std::optional<std::string>> version = realm_->syncMeta(serverVersionKey);
    if (!id || !version) {
        stop(QStringLiteral("cannot read the sync state of %1: %2")
                 .arg(local.path, !id ? id.error() : version.error()));
        return false;
    }
    if (*id) {
        clientId_ = QString::fromStdString(**id);
    } else {
        clientId_ = QUuid::createUuid().toString(QUuid::Id128);
        if (const auto stored =
                realm_->applyRemote(json::array(), {{clientIdKey, clientId_.toStdString()}});
            !stored) {
            stop(QStringLiteral("cannot store the sync state of %1: %2")
                     .arg(local.path, stored.error()));
            return false;
        }
    }
    bool readable = true;
    serverVersion_ = QString::fromStdString(version->value_or("0")).toLongLong(&readable);
    if (!readable || serverVersion_ < 0) {
        stop(QStringLiteral("the sync state of %1 holds no version: \"%2\"")
                 .arg(local.path, QString::fromStdString(version->value_or(""))));
        return false;
    }
    // What happened locally before this run is unknown: replay every echo of
    // a changeset that is still pending.
    if (!readNewLocalChangesets())
        return false;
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
    if (!realm_ || stopped_)
        return;
    suspended_ = false;
    loginNeeded_ = false;
    pull();
    push();
}

void SyncSession::setTokens(const SyncUserTokens& tokens) {
    tokens_ = tokens;
    if (loginNeeded_ && realm_ && !stopped_) {
        loginNeeded_ = false;
        pull();
        push();
    }
}

bool SyncSession::isUploadComplete() const {
    if (!realm_ || !unacknowledged_.empty())
        return false;
    const auto pending = realm_->localChangesetsAfter(readUpTo_);
    return pending && pending->empty();
}

bool SyncSession::readNewLocalChangesets() {
    store::Result<std::vector<store::Changeset>> changesets =
        realm_->localChangesetsAfter(readUpTo_);
    if (!changesets) {
        stop(QStringLiteral("cannot read the local changes of %1: %2")
                 .arg(config_.local.path, changesets.error()));
        return false;
    }
    for (store::Changeset& changeset : *changesets) {
        readUpTo_ = changeset.seq;
        unacknowledged_.push_back(std::move(changeset));
    }
    return true;
}

void SyncSession::stop(const QString& why) {
    if (stopped_)
        return;
    suspend();
    stopped_ = true;
    localCommits_ = {};
    realm_.reset();
    unacknowledged_.clear();
    report({QStringLiteral("database"), why + QStringLiteral("; sync stopped"), 0});
}

bool SyncSession::stopIfMovedAside(const QString& what, const QString& error) {
    if (!realm_ || !realm_->wasMovedAside())
        return false;
    stop(what + QStringLiteral(": ") + error);
    return true;
}

void SyncSession::push() {
    if (suspended_ || stopped_ || pushing_ || refreshing_ || loginNeeded_ || pushRetry_.isActive())
        return;
    if (!readNewLocalChangesets() || unacknowledged_.empty())
        return;
    // Changesets go oldest first, as many as fit one request body; a
    // changeset that fits alone is always sent, alone if need be.
    json changesets = json::array();
    std::size_t bytes =
        json{{"client", clientId_.toStdString()}, {"changesets", json::array()}}.dump().size();
    for (const store::Changeset& changeset : unacknowledged_) {
        const std::size_t entry = changeset.ops.dump().size() + decimalDigits(changeset.seq) +
                                  std::char_traits<char>::length(R"({"ops":,"seq":})") +
                                  (changesets.empty() ? 0 : 1);
        if (changesets.size() >= maxChangesetsPerPush ||
            bytes + entry > syncprotocol::maxRequestBytes)
            break;
        bytes += entry;
        changesets.push_back({{"seq", changeset.seq}, {"ops", changeset.ops}});
    }
    if (changesets.empty()) {
        // Recorded before the store refused changes this large: it can never
        // be uploaded, and it stays (nothing local is dropped).
        const store::Changeset& oldest = unacknowledged_.front();
        if (reportedOversizeSeq_ != oldest.seq) {
            reportedOversizeSeq_ = oldest.seq;
            report({QStringLiteral("too_large"),
                    QStringLiteral("local change %1 (%2 bytes) is larger than the server accepts; "
                                   "uploads wait behind it")
                        .arg(oldest.seq)
                        .arg(oldest.ops.dump().size()),
                    0});
        }
        return;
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
    if (suspended_ || stopped_ || pulling_ || refreshing_ || loginNeeded_ || pullRetry_.isActive())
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
                      if (stopped_)
                          return;
                      // Our own changes still go up; the page is tried again.
                      ++applyFailures_;
                      if (!suspended_)
                          pullRetry_.start(applyRetryDelayMs(applyFailures_));
                      if (reconnected)
                          push();
                      return;
                  }
                  applyFailures_ = 0;
                  lastError_.reset();
                  pull();
                  if (reconnected)
                      push();
              });
}

bool SyncSession::integrate(const json& answer) {
    const json& changesets = answer.value("changesets", json());
    if (!changesets.is_array()) {
        if (applyFailures_ == 0)
            report({QStringLiteral("bad_reply"), QStringLiteral("the server sent no changesets"),
                    200});
        return false;
    }
    if (changesets.empty())
        return true;

    std::optional<PendingChangeFilter> pending; // built only when needed
    bool readFailed = false;
    const auto pendingChanges = [&]() -> const PendingChangeFilter& {
        if (!pending) {
            readFailed = !readNewLocalChangesets();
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
    if (readFailed)
        return false;
    if (version == serverVersion_)
        return true;
    if (const auto applied =
            realm_->applyRemote(ops, {{serverVersionKey, std::to_string(version)}});
        !applied) {
        if (stopIfMovedAside(QStringLiteral("cannot apply the server's changes"), applied.error()))
            return false;
        if (applyFailures_ == 0)
            report({QStringLiteral("database"),
                    QStringLiteral("cannot apply the server's changes (versions %1 to %2): %3; "
                                   "retrying later")
                        .arg(serverVersion_ + 1)
                        .arg(version)
                        .arg(applied.error()),
                    0});
        return false;
    }
    serverVersion_ = version;
    acknowledge(ownSeen);
    return true;
}

void SyncSession::acknowledge(qint64 seq) {
    if (seq <= ackedSeq_)
        return;
    // Acknowledged changesets that stay are sent again and skipped by the
    // server, so only a damaged file ends the session here.
    if (const auto discarded = realm_->discardLocalChangesetsUpTo(seq);
        !discarded && stopIfMovedAside(QStringLiteral("cannot record the server's acknowledgement"),
                                       discarded.error()))
        return;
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
