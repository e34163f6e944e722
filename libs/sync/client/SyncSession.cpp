#include "SyncSession.h"

#include "client/Logging.h"

#include "PendingChangeFilter.h"
#include "SyncAuth.h"
#include "SyncProtocol.h"

#include <store/SyncMeta.h>

#include <QCryptographicHash>
#include <QFile>
#include <QPointer>
#include <QUuid>

namespace syncclient {

using nlohmann::json;

namespace {

constexpr int requestTimeoutMs = 30000;
constexpr std::size_t maxChangesetsPerPush = 1000;
const std::string clientIdKey = store::syncmeta::clientId;
const std::string serverVersionKey = "server_version";
const std::string seenChangesetsKey = "seen_changesets";
// {"<client id>:<seq>": version}: pending changes whose values a pulled changeset sent again.
const std::string sentAgainKey = "pending_sent_again";
// Written by the store in a file made anew after a damaged one was moved aside.
const std::string restoringFromKey = store::syncmeta::restoringFrom;
const std::string recoveredChangesKey = store::syncmeta::recoveredChanges;
json parsedMeta(const store::Result<std::optional<std::string>>& value) {
    return value && *value ? json::parse(**value, nullptr, false) : json();
}

// The numbers kept beside the database, at most (about 60 bytes each).
constexpr qint64 maxNumbersGivenBytes = 1 << 20;

// Calls `each` with every write a pulled changeset's values name as the one they came from.
void forEachOrigin(const json& ops, const std::function<void(const std::string&)>& each) {
    for (const json& op : ops) {
        const auto origins = op.find("origins"); // end() of anything but an object
        if (origins != op.end() && origins->is_object())
            for (const auto& [field, text] : origins->items())
                if (text.is_string())
                    each(text.get<std::string>());
    }
}

// The changes a recovery's records reflected ({client id: highest seq}), when a pulled changeset
// is one that names them.
const json* seenByRecovery(const json& ops) {
    for (const json& op : ops)
        if (op.is_object() && op.value("op", std::string()) == syncprotocol::seenOp) {
            const auto clients = op.find("clients");
            return clients != op.end() && clients->is_object() ? &*clients : nullptr;
        }
    return nullptr;
}

// `ops` without what writes no record.
json recordOps(const json& ops) {
    json kept = json::array();
    for (const json& op : ops)
        if (!op.is_object() || op.value("op", std::string()) != syncprotocol::seenOp)
            kept.push_back(op);
    return kept;
}

// 250 ms doubling to 5 s: quick after a blip, gentle on a server that is down.
int retryDelayMs(int failures) {
    return std::min(5000, 250 << std::min(failures - 1, 5));
}

// A page this client cannot apply will not change by itself soon: 1 s doubling to 5 min.
int applyRetryDelayMs(int failures) {
    return std::min(300000, 1000 << std::min(failures - 1, 9));
}

// Instructions in changesets that each fit one upload with room to spare.
std::vector<json> uploadable(const json& ops) {
    std::vector<json> changesets;
    std::size_t bytes = 0;
    for (const json& op : ops) {
        const std::size_t size = op.dump().size() + 1;
        if (changesets.empty() || bytes + size > syncprotocol::kMaxChangesetBytes / 2) {
            changesets.push_back(json::array());
            bytes = 2;
        }
        changesets.back().push_back(op);
        bytes += size;
    }
    return changesets;
}

// The version a pull was refused at because the database has not reached the one asked after (a
// server restored from an earlier copy); -1 for any other answer.
qint64 serverBehind(const SyncReply& reply, qint64 asked) {
    if (!reply.error || reply.error->httpStatus != 400 ||
        reply.error->code != QLatin1String(syncprotocol::error::malformedRequest))
        return -1;
    const auto version = reply.body.find("version");
    if (version == reply.body.end() || !version->is_number_integer())
        return -1;
    const qint64 reached = version->get<qint64>();
    return reached >= 0 && reached < asked ? reached : -1;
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
        // A damaged file was moved aside by this open: the next one starts a new file.
        movedAside_ = !QFile::exists(local.path);
        stop(QStringLiteral("cannot open the local database %1: %2")
                 .arg(local.path, opened.error()));
        return false;
    }
    realm_ = std::move(opened).value();
    // The client id and the version reached are what keep this copy and the
    // server's apart: never guess them after a failed read.
    const store::Result<std::optional<std::string>> id = realm_->syncMeta(clientIdKey);
    const store::Result<std::optional<std::string>> version = realm_->syncMeta(serverVersionKey);
    const store::Result<bool> restoring = realm_->isRestoring();
    const store::Result<std::optional<std::string>> seen = realm_->syncMeta(seenChangesetsKey);
    const store::Result<std::optional<std::string>> sentAgain = realm_->syncMeta(sentAgainKey);
    if (!id || !version || !restoring || !seen || !sentAgain) {
        stop(QStringLiteral("cannot read the sync state of %1: %2")
                 .arg(local.path, !id          ? id.error()
                                  : !version   ? version.error()
                                  : !restoring ? restoring.error()
                                  : !seen      ? seen.error()
                                               : sentAgain.error()));
        return false;
    }
    sentAgainAt_.clear();
    if (const json named = parsedMeta(sentAgain); named.is_object())
        for (const auto& [change, at] : named.items())
            if (at.is_number_integer())
                sentAgainAt_.emplace(change, at.get<qint64>());
    restoring_ = *restoring;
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
    seen_ = SeenChangesets::read(*seen, serverVersion_);
    const std::map<qint64, QByteArray> given = readNumbersGiven();
    numbersGiven_ = given.empty() ? 0 : given.rbegin()->first;
    // What happened locally before this run is unknown: replay every echo of a changeset this
    // copy made, pending or acknowledged (a change of another machine that the server stored
    // before it may have been applied here after it).
    if (!readNewLocalChangesets())
        return false;
    const qint64 lastSeq = lastLocalSeq();
    replayOwnUpTo_ = std::max(readUpTo_, lastSeq);
    if (stopped_)
        return false;
    // This client gave a number it holds pending to other content, or numbers beyond this copy's
    // last: the file went back to an earlier copy (a backup put back, a lost -wal). Its changes
    // under those numbers, made since, are none of the changes others saw under them.
    reusedSeqs_.clear();
    for (const store::Changeset& pending : unacknowledged_)
        if (const auto found = given.find(pending.seq);
            found != given.end() && found->second != digestOf(pending))
            reusedSeqs_.insert(pending.seq);
    reusedAfter_ = lastSeq;
    reusedUpTo_ = numbersGiven_;
    // Changesets whose echo these records hold (a copy taken before the answer to their push
    // came) are older than the writes stored after them: they hide none of those. They still go
    // up: the server takes a retry for what it is, and other content under those numbers (a copy
    // that went back) for a sign to start anew, so nothing unsent is dropped.
    for (const store::Changeset& pending : unacknowledged_) {
        if (!seen_.covers(clientId_.toStdString(), pending.seq))
            break;
        echoedUpTo_ = pending.seq;
    }
    localCommits_ = realm_->observeLocalCommits([this] { push(); });
    if (restoring_)
        announceRestore({});
    resume();
    return true;
}

void SyncSession::setRestoreHandler(RestoreHandler handler) {
    restoreHandler_ = std::move(handler);
}

void SyncSession::announceRestore(const std::vector<QString>& notRecovered) {
    if (restoreHandler_)
        restoreHandler_(restoring_, notRecovered);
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
    if (!realm_ || rebasing_ || restoring_ || !unacknowledged_.empty())
        return false;
    const auto pending = realm_->localChangesetsAfter(readUpTo_);
    return pending && pending->empty();
}

QString SyncSession::numbersGivenPath() const {
    // Beside the database, so that a copy of the database put back does not take it along.
    return config_.local.path + QStringLiteral(".numbers");
}

QByteArray SyncSession::digestOf(const store::Changeset& changeset) {
    return QCryptographicHash::hash(QByteArray::fromStdString(changeset.ops.dump()),
                                    QCryptographicHash::Sha1)
        .toHex()
        .left(16);
}

std::map<qint64, QByteArray> SyncSession::readNumbersGiven() const {
    std::map<qint64, QByteArray> given;
    QFile file(numbersGivenPath());
    if (!file.open(QIODevice::ReadOnly))
        return given; // none kept yet, or unreadable: the server still tells a copy that went back
    const QByteArray me = clientId_.toLatin1();
    while (!file.atEnd()) {
        const QList<QByteArray> parts = file.readLine(256).trimmed().split(' ');
        bool readable = false;
        const qint64 seq = parts.size() == 3 ? parts[1].toLongLong(&readable) : 0;
        if (readable && seq > 0 && parts[0] == me)
            given[seq] = parts[2];
    }
    return given;
}

void SyncSession::noteNumbersGiven(const store::Changeset& changeset) {
    if (changeset.seq <= numbersGiven_)
        return; // kept already: what this number first stood for is the evidence
    numbersGiven_ = changeset.seq;
    QFile file(numbersGivenPath());
    if (file.size() > maxNumbersGivenBytes) {
        // The oldest numbers go: a copy goes back days, not years.
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray kept = file.readAll().right(maxNumbersGivenBytes / 2);
            file.close();
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(kept.mid(kept.indexOf('\n') + 1));
            file.close();
        }
    }
    // A mark that cannot be written only leaves a copy that went back to be found by the server.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        file.write(clientId_.toLatin1() + ' ' + QByteArray::number(changeset.seq) + ' ' +
                   digestOf(changeset) + '\n');
}

void SyncSession::forgetNumbersGiven() {
    // The numbers of earlier ids stay: a copy put back from before this id came holds those.
    numbersGiven_ = 0;
}

bool SyncSession::isReused(qint64 seq) const {
    return reusedSeqs_.count(seq) || (seq > reusedAfter_ && seq <= reusedUpTo_);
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
        noteNumbersGiven(changeset);
        unacknowledged_.push_back(std::move(changeset));
    }
    return true;
}

void SyncSession::stop(const QString& why) {
    if (stopped_)
        return;
    suspend();
    stopped_ = true;
    movedAside_ = movedAside_ || (realm_ && realm_->wasMovedAside());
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
    if (suspended_ || stopped_ || pushing_ || refreshing_ || loginNeeded_ || rebasing_ ||
        pushRetry_.isActive())
        return;
    if (!readNewLocalChangesets() || unacknowledged_.empty())
        return;
    // Changesets go oldest first, as many as fit one request body; a
    // changeset that fits alone is always sent, alone if need be.
    json changesets = json::array();
    std::size_t bytes =
        json{{"client", clientId_.toStdString()}, {"changesets", json::array()}}.dump().size();
    for (const store::Changeset& changeset : unacknowledged_) {
        json entry{{"seq", changeset.seq}, {"ops", changeset.ops}};
        // A change first made under another id: the server skips it when it stored it already.
        if (changeset.origin)
            entry["origin"] = {{"client", changeset.origin->first},
                               {"seq", changeset.origin->second}};
        else if (isReused(changeset.seq))
            entry["reused"] = true;
        const std::size_t size = entry.dump().size() + (changesets.empty() ? 0 : 1);
        if (changesets.size() >= maxChangesetsPerPush ||
            bytes + size > syncprotocol::maxRequestBytes)
            break;
        bytes += size;
        changesets.push_back(std::move(entry));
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
    const qint64 sentUpTo = changesets.back()["seq"].get<qint64>();
    const json body{{"client", clientId_.toStdString()}, {"changesets", std::move(changesets)}};
    http_.post(config_.realmPath + QStringLiteral("/push"), body, tokens_.accessToken,
               requestTimeoutMs, [this, sentUpTo](const SyncReply& reply) {
                   pushing_ = false;
                   if (reply.error) {
                       const QString& code = reply.error->code;
                       if (code == QLatin1String(syncprotocol::error::sequenceReused)) {
                           // What came before the refused seq is stored as this copy has it,
                           // as far as the server holds this client's numbers (a number given
                           // before to a change sent under another id is refused first).
                           acknowledge(std::min({reply.body.value("seq", qint64(0)) - 1,
                                                 reply.body.value("acked", qint64(0)), sentUpTo}));
                           return rebase(reply.error->description, ackedSeq_);
                       }
                       if (code == QLatin1String(syncprotocol::error::sequenceGap))
                           return rebase(reply.error->description, ackedSeq_);
                       return handleFailure(Direction::push, *reply.error);
                   }
                   pushFailures_ = 0;
                   lastError_.reset();
                   // Only what was sent is known to be stored as this copy has it; changesets
                   // beyond it go up (and are compared) in the next push.
                   const qint64 acked = reply.body.value("acked", qint64(0));
                   acknowledge(std::min(acked, sentUpTo));
                   if (stopped_)
                       return;
                   if (acked > sentUpTo) {
                       const qint64 last = lastLocalSeq();
                       if (last >= 0 && acked > last)
                           return rebase(QStringLiteral("the server holds changes %1 to %2 of "
                                                        "this client, which its local copy "
                                                        "never made")
                                             .arg(last + 1)
                                             .arg(acked),
                                         ackedSeq_);
                   }
                   push();
               });
}

void SyncSession::pull() {
    if (suspended_ || stopped_ || pulling_ || refreshing_ || loginNeeded_ || pullRetry_.isActive())
        return;
    if (rebasing_)
        return fetchServerHistory();
    pulling_ = true;
    // A copy being restored asks without waiting, so that an empty database on the server ends
    // the restore at once.
    QString path = config_.realmPath + QStringLiteral("/changes?after=%1&wait=%2")
                                           .arg(serverVersion_)
                                           .arg(restoring_ ? 0 : syncprotocol::maxWaitMs);
    // Named, so that a server whose history under this version is another answers at once.
    if (const auto& applied = seen_.atVersionReached(); applied && serverVersion_ > 0)
        path += QStringLiteral("&base=%1:%2")
                    .arg(QString::fromStdString(applied->first))
                    .arg(applied->second);
    http_.get(path, tokens_.accessToken, syncprotocol::maxWaitMs + requestTimeoutMs,
              [this, after = serverVersion_](const SyncReply& reply) {
                  pulling_ = false;
                  if (reply.error) {
                      // The server went back to an earlier copy: what it holds now is what this
                      // copy had seen, whatever came later is this copy's to give back.
                      if (const qint64 reached = serverBehind(reply, serverVersion_); reached >= 0)
                          return rebase(reply.error->description, ackedSeq_, reached);
                      return handleFailure(Direction::pull, *reply.error);
                  }
                  const bool reconnected = pullFailures_ > 0;
                  pullFailures_ = 0;
                  if (!integrate(reply.body, after)) {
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
                  if (restoring_ && !rebasing_ && !reply.body.value("more", false))
                      finishRestore();
                  if (!rebasing_ && !restoring_)
                      lastError_.reset();
                  pull();
                  if (reconnected)
                      push();
              });
}

bool SyncSession::integrate(const json& answer, qint64 after) {
    const json& changesets = answer.value("changesets", json());
    if (!changesets.is_array()) {
        if (applyFailures_ == 0)
            report({QStringLiteral("bad_reply"), QStringLiteral("the server sent no changesets"),
                    200});
        return false;
    }
    // Versions alone do not tell: the server may have passed this copy's version again since.
    // Where the replaced history starts is unknown, so no version counts as seen by its number.
    if (after == serverVersion_ && historyReplaced(answer)) {
        rebase(QStringLiteral("the server's change at version %1 is not the one this copy "
                              "applied there: the server's history was replaced")
                   .arg(after),
               ackedSeq_, 0);
        return true;
    }
    if (changesets.empty())
        return true;

    std::optional<PendingChangeFilter> pending; // built only when needed
    bool readFailed = false;
    std::map<std::string, qint64> sentAgain = sentAgainAt_;
    const auto pendingChanges = [&]() -> PendingChangeFilter& {
        if (!pending) {
            readFailed = !readNewLocalChangesets();
            pending.emplace(unacknowledged_, clientId_.toStdString());
            for (const auto& [change, at] : sentAgain)
                pending->sentAgainAt(change, at);
        }
        return *pending;
    };
    json ops = json::array();
    qint64 version = serverVersion_;
    qint64 ownSeen = ackedSeq_;
    SeenChangesets seen = seen_;
    const std::string me = clientId_.toStdString();
    // A recovery of another machine sent a pending change's values again: the server takes the
    // change, when it comes, as old as that recovery, and so does what shows here.
    const auto noteSentAgain = [&](const std::string& change, qint64 asOf) {
        // A change made under a number this client's earlier state gave: what was sent again or
        // seen under that number is another change.
        const auto own = store::parseOrigin(change);
        if (own && own->first == me && isReused(own->second))
            return;
        if (!sentAgain.count(change) && pendingChanges().isPending(change)) {
            sentAgain.emplace(change, asOf);
            pendingChanges().sentAgainAt(change, asOf);
        }
    };
    for (const json& changeset : changesets) {
        const qint64 changesetVersion = changeset.value("version", qint64(0));
        const json& changesetOps = changeset.value("ops", json());
        if (changesetVersion <= version || !changesetOps.is_array())
            continue;
        version = changesetVersion;
        const std::string client = changeset.value("client", std::string());
        const qint64 seq = changeset.value("seq", qint64(0));
        // Sent again under another id, it is known by the id and seq it was first made under too
        // (noted first: the changeset at the version reached is the one under its present id).
        const auto first = changesetOrigin(changeset);
        if (first)
            seen.note(first->first, first->second);
        seen.note(client, seq);
        forEachOrigin(changesetOps,
                      [&](const std::string& change) { noteSentAgain(change, changesetVersion); });
        // A recovery that had seen a pending change wrote what its records held after it.
        const json* seenBefore = seenByRecovery(changesetOps);
        if (seenBefore) {
            pendingChanges(); // reads the pending changesets
            for (const store::Changeset& waiting : unacknowledged_) {
                const auto [firstClient, firstSeq] = waiting.firstMadeAs(me);
                const json upTo = seenBefore->value(firstClient, json());
                if (upTo.is_number_integer() && upTo.get<qint64>() >= firstSeq)
                    noteSentAgain(store::originText(firstClient, firstSeq), changesetVersion - 1);
            }
        }
        if (client == me) {
            // Only an echo of what this copy sent acknowledges it: a copy that went back to an
            // earlier state gave some of its numbers to other changes since.
            const bool echo = isOwnEcho(seq, changesetOps);
            if (stopped_)
                return false;
            if (!echo) {
                // The echoes before it in this page prove those changesets stored.
                rebase(QStringLiteral("the server holds a change %1 of this client that is not "
                                      "the one its local copy made under that number")
                           .arg(seq),
                       ownSeen);
                return true;
            }
            ownSeen = std::max(ownSeen, seq);
            if (seq > replayOwnUpTo_)
                continue; // nothing came between: the local copy already shows it
        } else if (const auto last = lastSeqBelowNamed(changesetOps, first, seenBefore)) {
            // A state this copy went back from sent its changes under another id: the numbers
            // after this copy's last are that state's, and this copy must not give them again.
            rebase(QStringLiteral("the server holds changes of this client beyond its local "
                                  "copy's last (%1): the local copy went back to an earlier state")
                       .arg(*last),
                   ownSeen);
            return true;
        } else if (first) {
            // A pending change of this copy that an earlier run from the same state sent under
            // another id: stored, and the writes after it are newer than it.
            pendingChanges(); // reads the pending changesets
            if (!readFailed)
                if (const auto echoed = pendingSentAs(*first, changesetOps)) {
                    ownSeen = std::max(ownSeen, *echoed);
                    if (*echoed > replayOwnUpTo_)
                        continue;
                }
        } else if (pendingChanges(); !readFailed && pendingSentAs({client, seq}, changesetOps)) {
            // A pending change this copy sent under its id before it started anew, stored after
            // the history it read then: it is as old as this version, and the writes after it
            // are newer (those pending before it may not have reached the server).
            noteSentAgain(store::originText(client, seq), changesetVersion);
        }
        // The store keeps which change each field's value came from.
        const json by =
            first ? store::originText(first->first, first->second) : store::originText(client, seq);
        // The writes a pending change hid are older than this copy's value: noted as such.
        json hidden = json::array();
        for (json op : pendingChanges().filter(seenBefore ? recordOps(changesetOps) : changesetOps,
                                               std::max(ownSeen, echoedUpTo_), changesetVersion,
                                               &hidden, by)) {
            op["by"] = by;
            ops.push_back(std::move(op));
        }
        for (json& superseded : hidden)
            ops.push_back(std::move(superseded));
        replayOwnUpTo_ = std::max(replayOwnUpTo_, pendingChanges().headSeq(ackedSeq_));
    }
    if (readFailed)
        return false;
    if (version == serverVersion_)
        return true;
    std::map<std::string, std::string> meta{{serverVersionKey, std::to_string(version)},
                                            {seenChangesetsKey, seen.text()}};
    if (sentAgain != sentAgainAt_) {
        json named = json::object();
        for (const auto& [change, at] : sentAgain)
            if (pendingChanges().isPending(change))
                named[change] = at;
        meta.emplace(sentAgainKey, named.dump());
    }
    if (const auto applied = realm_->applyRemote(ops, meta); !applied) {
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
    seen_ = std::move(seen);
    sentAgainAt_ = std::move(sentAgain);
    acknowledge(ownSeen);
    return true;
}

std::optional<qint64>
SyncSession::lastSeqBelowNamed(const json& ops,
                               const std::optional<std::pair<std::string, qint64>>& first,
                               const json* seenBefore) {
    const std::string me = clientId_.toStdString();
    qint64 highest = first && first->first == me ? first->second : 0;
    if (const json seen = seenBefore ? seenBefore->value(me, json()) : json();
        seen.is_number_integer())
        highest = std::max(highest, seen.get<qint64>());
    forEachOrigin(ops, [&](const std::string& text) {
        if (const auto origin = store::parseOrigin(text); origin && origin->first == me)
            highest = std::max(highest, origin->second);
    });
    if (highest <= std::max(readUpTo_, ackedSeq_))
        return std::nullopt;
    const qint64 last = lastLocalSeq();
    return last >= 0 && highest > last ? std::optional(last) : std::nullopt;
}

std::optional<qint64> SyncSession::pendingSentAs(const std::pair<std::string, qint64>& first,
                                                 const json& ops) const {
    const std::string me = clientId_.toStdString();
    for (const store::Changeset& pending : unacknowledged_)
        if (pending.firstMadeAs(me) == first)
            return isStoredFormOf(ops, pending.ops) ? std::optional(pending.seq) : std::nullopt;
    return std::nullopt;
}

bool SyncSession::historyReplaced(const json& answer) const {
    const auto& applied = seen_.atVersionReached();
    const auto base = answer.find("base");
    if (!applied || base == answer.end() || !base->is_object())
        return false; // not known here, or a server that does not tell
    const json client = base->value("client", json());
    const json seq = base->value("seq", json());
    return client.is_string() && seq.is_number_integer() &&
           (client.get<std::string>() != applied->first || seq.get<qint64>() != applied->second);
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

bool SyncSession::isOwnEcho(qint64 seq, const json& ops) {
    if (seq <= ackedSeq_)
        return true;
    if (seq > readUpTo_ && readNewLocalChangesets() && seq > readUpTo_) {
        // Not pending: either acknowledged before this run, or never made here.
        const qint64 last = lastLocalSeq();
        return last < 0 || seq <= last;
    }
    for (const store::Changeset& pending : unacknowledged_)
        if (pending.seq == seq)
            return isStoredFormOf(ops, pending.ops);
    return true;
}

qint64 SyncSession::lastLocalSeq() {
    const store::Result<qint64> last = realm_->lastLocalSeq();
    if (!last) {
        stopIfMovedAside(QStringLiteral("cannot read the local history"), last.error());
        return -1;
    }
    return *last;
}

void SyncSession::rebase(const QString& why, qint64 storedUpTo, std::optional<qint64> seenUpTo) {
    if (rebasing_ || stopped_)
        return;
    report({QStringLiteral("history"),
            why + QStringLiteral("; starting anew from the server's state"), 0});
    rebasing_ = true;
    ++rebases_;
    rebaseStoredUpTo_ = storedUpTo;
    rebaseSeenUpTo_ = std::min(serverVersion_, seenUpTo.value_or(serverVersion_));
    rebaseAfter_ = 0;
    rebaseState_ = ServerState({clientId_.toStdString()});
    pushRetry_.stop();
    pullRetry_.stop();
    http_.abortAll();
    pushing_ = pulling_ = false;
    pull();
}

void SyncSession::fetchServerHistory() {
    pulling_ = true;
    const QString path =
        config_.realmPath + QStringLiteral("/changes?after=%1&wait=0").arg(rebaseAfter_);
    http_.get(path, tokens_.accessToken, requestTimeoutMs, [this](const SyncReply& reply) {
        pulling_ = false;
        if (reply.error)
            return handleFailure(Direction::pull, *reply.error);
        const json& changesets = reply.body.value("changesets", json());
        if (!changesets.is_array())
            return handleFailure(Direction::pull,
                                 {QStringLiteral("bad_reply"),
                                  QStringLiteral("the server sent no changesets"), 200});
        pullFailures_ = 0;
        for (const json& changeset : changesets) {
            const qint64 version = changeset.value("version", qint64(0));
            if (version <= rebaseAfter_)
                continue;
            rebaseState_.apply(changeset);
            rebaseAfter_ = version;
        }
        if (reply.body.value("more", false) && !changesets.empty())
            return pull();
        finishRebase(std::max(rebaseAfter_, reply.body.value("version", qint64(0))));
    });
}

void SyncSession::finishRebase(qint64 serverVersion) {
    const std::string me = clientId_.toStdString();
    if (!readNewLocalChangesets())
        return;
    const qint64 lastSeq = lastLocalSeq();
    if (stopped_)
        return;
    // Pending changesets that the server's history holds as this copy made them are stored
    // already (their answer was lost or has not come): they go, never to be uploaded again under
    // the new client id, where they would undo later writes of other machines.
    qint64 storedUpTo = rebaseStoredUpTo_;
    qint64 ownSeenUpTo = lastSeq; // all of this copy's changesets, when none stays pending
    for (const store::Changeset& pending : unacknowledged_) {
        if (pending.seq <= storedUpTo)
            continue;
        if (!rebaseState_.holds(me, pending.seq, pending.ops) &&
            !(pending.origin &&
              rebaseState_.holds(pending.origin->first, pending.origin->second, pending.ops))) {
            ownSeenUpTo = pending.seq - 1;
            break;
        }
        storedUpTo = pending.seq;
    }
    // Where the server's write is one these records reflect, they changed since (here, or on the
    // server before it went back to an earlier copy): theirs is the newer state. Writes this copy
    // never applied stand.
    const qint64 sameUpTo = std::min(rebaseSeenUpTo_, serverVersion);
    const auto seen = [&](const ServerState::Origin& origin) {
        if (origin.client == me)
            return origin.seq <= ownSeenUpTo;
        return origin.version <= std::min(seen_.allAppliedUpTo(), sameUpTo) ||
               seen_.covers(origin.client, origin.seq);
    };
    // A change made under a number that a state this copy went back from gave to another change
    // goes up as a new one: the numbers of the same change must mean one write everywhere.
    std::set<qint64> givenTwice;
    for (const store::Changeset& pending : unacknowledged_)
        if (pending.seq > storedUpTo && !pending.origin &&
            (isReused(pending.seq) ||
             rebaseState_.numberTakenByAnother(me, pending.seq, pending.ops)))
            givenTwice.insert(pending.seq);
    SeenChangesets seenAfter = seen_;
    seenAfter.note(me, std::max<qint64>(ownSeenUpTo, 0));
    seenAfter.restart();
    const store::Result<json> local = realm_->localRecords();
    const store::Result<json> removed = realm_->removals();
    const store::Result<json> origins = realm_->fieldOrigins();
    const store::Result<json> replaced = realm_->replacedOrigins();
    json missing = local && removed && origins && replaced
                       ? rebaseState_.missingFrom(*local, *removed, *origins, *replaced, seen)
                       : json::array();
    // These values and list entries are as old as the history just read: the server writes none
    // of them over a field or entry that another machine changed after it (one recovering at the
    // same time, say).
    for (json& op : missing)
        if (op.value("op", std::string()) != "delete")
            op["as_of"] = rebaseAfter_;
    // And newer than every change these records reflect: one of those that comes to the server
    // after them (from a copy put back) writes nothing over them. The changes still to go up are
    // no such change.
    if (!missing.empty()) {
        std::map<std::string, qint64> reflected = seenAfter.clients();
        for (const store::Changeset& pending : unacknowledged_) {
            if (pending.seq <= storedUpTo)
                continue;
            const auto [firstClient, firstSeq] = pending.firstMadeAs(me);
            if (const auto found = reflected.find(firstClient);
                found != reflected.end() && found->second >= firstSeq)
                found->second = firstSeq - 1;
        }
        json clients = json::object();
        for (const auto& [client, seq] : reflected)
            if (seq > 0)
                clients[client] = seq;
        if (!clients.empty() && clients.size() <= syncprotocol::maxSeenClients)
            missing.insert(missing.begin(),
                           json{{"op", syncprotocol::seenOp}, {"clients", clients}});
    }
    const QString newId = QUuid::createUuid().toString(QUuid::Id128);
    QString failure;
    if (lastSeq < 0)
        failure = QStringLiteral("the local history cannot be read");
    else if (!local)
        failure = local.error();
    else if (!removed)
        failure = removed.error();
    else if (!origins)
        failure = origins.error();
    else if (!replaced)
        failure = replaced.error();
    else if (const store::Result<void> restarted =
                 realm_->restartHistory(storedUpTo, uploadable(missing),
                                        {{clientIdKey, newId.toStdString()},
                                         {serverVersionKey, "0"},
                                         {seenChangesetsKey, seenAfter.text()},
                                         {sentAgainKey, "{}"}},
                                        givenTwice);
             !restarted)
        failure = restarted.error();
    if (!failure.isEmpty()) {
        if (stopIfMovedAside(QStringLiteral("cannot start the local history anew"), failure))
            return;
        report(
            {QStringLiteral("database"),
             QStringLiteral("cannot start the local history anew: %1; retrying later").arg(failure),
             0});
        rebaseAfter_ = 0;
        rebaseState_ = ServerState({me});
        retryLater(Direction::pull, 6);
        return;
    }
    rebasing_ = false;
    rebaseState_ = ServerState();
    clientId_ = newId;
    reusedSeqs_.clear();
    reusedAfter_ = reusedUpTo_ = 0;
    seen_ = std::move(seenAfter);
    sentAgainAt_.clear(); // noted again as the history is read from its start
    serverVersion_ = 0;
    ackedSeq_ = 0;
    echoedUpTo_ = 0;
    readUpTo_ = 0;
    reportedOversizeSeq_ = 0;
    unacknowledged_.clear();
    forgetNumbersGiven(); // the new id gives numbers of its own
    if (!readNewLocalChangesets())
        return;
    replayOwnUpTo_ = readUpTo_;
    qCInfo(lcSync, "sync: started anew as client %s with %zu local changes to upload",
           qPrintable(clientId_), unacknowledged_.size());
    pull();
    push();
}

void SyncSession::finishRestore() {
    const store::Result<std::optional<std::string>> recovered =
        realm_->syncMeta(recoveredChangesKey);
    // What the server's history holds already was acknowledged before the damage, and others
    // may have written over it since: only the rest goes over the server's state, as this
    // copy's own, newest writes.
    json ops = json::array();
    std::size_t stored = 0;
    if (const json changesets = parsedMeta(recovered); changesets.is_array())
        for (const json& changeset : changesets) {
            if (!changeset.is_object())
                continue;
            if (seen_.covers(changeset.value("client", std::string()),
                             changeset.value("seq", qint64(0)))) {
                ++stored;
                continue;
            }
            if (const auto found = changeset.find("ops");
                found != changeset.end() && found->is_array())
                for (const json& op : recordOps(*found))
                    ops.push_back(op);
        }
    QString failure;
    std::vector<QString> refused;
    if (!recovered)
        failure = recovered.error();
    else if (store::Result<std::vector<QString>> applied = realm_->applyAsLocalLeavingOutRefused(
                 ops, {{restoringFromKey, ""}, {recoveredChangesKey, ""}});
             !applied)
        failure = applied.error();
    else
        refused = std::move(*applied);
    if (!failure.isEmpty()) {
        // Tried again at the end of each download; said once.
        const QString why =
            QStringLiteral("cannot apply the changes recovered from the damaged copy: %1")
                .arg(failure);
        if (!stopIfMovedAside(QStringLiteral("cannot apply the recovered changes"), failure) &&
            (!lastError_ || lastError_->description != why))
            report({QStringLiteral("database"), why, 0});
        return;
    }
    restoring_ = false;
    qCInfo(lcSync,
           "sync: the local copy is restored from the server, with %zu recovered changes (%zu "
           "changesets left out as the server held them already)",
           ops.size() - refused.size(), stored);
    if (!refused.empty()) {
        for (const QString& why : refused)
            qCWarning(lcSync, "sync: a recovered change was left out: %s", qPrintable(why));
        report({QStringLiteral("database"),
                QStringLiteral("%1 of the changes recovered from the damaged copy could not be "
                               "applied and were left out")
                    .arg(refused.size()),
                0});
    }
    announceRestore(refused);
    push();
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
