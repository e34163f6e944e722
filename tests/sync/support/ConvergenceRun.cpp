/*
 * Runs a seeded random schedule of edits, offline periods, database and server-folder rollbacks
 * and simulated kills across several machines of one user. After each round it brings every
 * machine online and checks the result against an oracle. run draws each event by weight from
 * eventKinds, applies it to a random machine and logs it. Each edit stores a Write under a key
 * that names a record, a field or a list entry. quietPoint waits until every machine matches the
 * server, and check then compares the server's records with the snapshot from the previous quiet
 * point plus the writes made since. On failure, the message carries the seed, the problems, the
 * server's changesets for suspect records, and the full event log.
 */
#include "ConvergenceRun.h"

#include "FileCopies.h"
#include "SyncDevice.h"
#include "SyncRecords.h"
#include "SyncServerProcess.h"

#include <TestSupport.h>
#include <client/SyncManager.h>
#include <client/SyncSession.h>
#include <client/SyncTls.h>
#include <client/SyncUser.h>

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>

#include <sqlite3.h>

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

namespace synctest {

namespace {

using nlohmann::json;

// The fields the oracle tracks. editCard picks one of the six by index, and check expects every
// listed field on each server record of its class.
const char* const cardFields[] = {"title", "index", "done", "memo", "due", "link"};
const char* const boardFields[] = {"name", "index"};

// What the oracle knows of one write since the last quiet point: a field's new value, a list
// entry's presence, a record's creation (true) or deletion (false). A write is uncertain once its
// machine's database went back to a copy older than it: it may or may not have reached the
// server before.
struct Write {
    // Index into machines_ of the machine that wrote.
    int machine;
    // The value of time_ at the write; rollStoreBack compares it with a copy's time.
    int time;
    json value;
    // Set to false by rollStoreBack for writes newer than the copy it puts back.
    bool certain = true;
};

// A copy of a machine's database or of the server's data folder, taken at event `time`.
struct Backup {
    QString path;
    // time_ when the copy was taken. Writes made after it become uncertain once the copy is
    // restored.
    int time = 0;
    // round_ when the copy was taken. A copy from an earlier round predates the last quiet point
    // and may lack records that were settled there.
    int round = 0;
};

struct Machine {
    std::unique_ptr<SyncDevice> device;
    QString localPath;
    // Mirrors whether the session is suspended, so restartMachines can suspend it again after a
    // restart.
    bool offline = false;
    // The latest copy of this machine's database; each backUpStore replaces it.
    std::optional<Backup> backup;
    // Whether it still holds every record of the last quiet point.
    bool holdsSettled = true;
};

// Keys into writes_ take three forms: Class/id for whether a record exists, Class/id/field for a
// field, and Board/board/cards/card for a list entry. check tells record keys apart by their
// single slash, as in Card/abc.
std::string recordKey(const std::string& cls, const std::string& id) {
    return cls + "/" + id;
}
std::string fieldKey(const std::string& cls, const std::string& id, const std::string& field) {
    return recordKey(cls, id) + "/" + field;
}
std::string entryKey(const std::string& board, const std::string& card) {
    return "Board/" + board + "/cards/" + card;
}

// Returns an empty object for an absent class, so callers can iterate it or call contains without
// a check. It is static so the returned reference stays valid.
const json& ofClass(const json& records, const char* cls) {
    static const json none = json::object();
    return records.contains(cls) ? records[cls] : none;
}

// A board without a cards array, or an empty object for a board that is absent, counts as not
// listing the card.
bool listed(const json& board, const std::string& card) {
    const json cards = board.value("cards", json::array());
    return std::find(cards.begin(), cards.end(), card) != cards.end();
}

// The records in which two snapshots differ, for the failure message; `ids` receives the first.
std::string difference(const json& a, const json& b, std::vector<std::string>* ids) {
    // Walks the union of both snapshots' ids per class. It prints at most six differing records,
    // with null for a side that lacks the record, and adds differing ids to ids only while ids
    // holds fewer than two.
    std::ostringstream out;
    int shown = 0;
    for (const char* cls : {"Board", "Card"}) {
        std::set<std::string> all;
        for (const auto& [id, record] : ofClass(a, cls).items())
            all.insert(id);
        for (const auto& [id, record] : ofClass(b, cls).items())
            all.insert(id);
        for (const std::string& id : all) {
            const json left = ofClass(a, cls).value(id, json());
            const json right = ofClass(b, cls).value(id, json());
            if (left == right || shown++ >= 6)
                continue;
            out << "\n    " << cls << " " << id << ": " << left.dump() << " / " << right.dump();
            if (ids->size() < 2)
                ids->push_back(id);
        }
    }
    return out.str();
}

// Owns the server, the machines and the oracle state of one run. The destructor body ends every
// session before the members, server_ among them, are destroyed.
class ConvergenceRun {
public:
    // Seeding the generator from the settings makes a seed replay the same choices, as far as the
    // timing of the traffic allows.
    explicit ConvergenceRun(const ConvergenceSettings& settings)
        : settings_(settings), random_(settings.seed) {}
    ~ConvergenceRun() { syncclient::SyncManager::shared().endAll(); }

    std::optional<std::string> run();

private:
    using Action = std::string (ConvergenceRun::*)(Machine&);
    struct EventKind {
        const char* name;
        int weight;
        Action act;
    };
    static const std::vector<EventKind>& eventKinds();

    bool start();
    // Returns a value in [0, bound), or 0 when bound is not positive, so an empty choice never
    // reaches bounded.
    int pick(int bound) { return bound > 0 ? int(random_.bounded(bound)) : 0; }
    // A random id of `cls` on the machine, or empty.
    std::vector<std::string> present(const json& records, const char* cls) const;
    std::string pickId(const json& records, const char* cls);
    // A random board with at least one card, and a card of its list.
    std::optional<std::pair<std::string, std::string>> pickEntry(const json& records);
    void record(const std::string& key, int machine, json value);
    // Only valid for a Machine stored in machines_, because the index comes from pointer distance
    // to its first element.
    int indexOf(const Machine& machine) const { return int(&machine - machines_.data()); }

    std::string editCard(Machine& machine);
    std::string editBoard(Machine& machine);
    std::string addBoard(Machine& machine);
    std::string addCard(Machine& machine);
    std::string removeCard(Machine& machine);
    std::string removeBoard(Machine& machine);
    std::string moveInList(Machine& machine);
    std::string takeOutOfList(Machine& machine);
    std::string moveToOtherBoard(Machine& machine);
    std::string toggleOnline(Machine& machine);
    std::string letSyncRun(Machine& machine);
    std::string backUpStore(Machine& machine);
    std::string rollStoreBack(Machine& machine);
    std::string backUpServer(Machine& machine);
    std::string restoreServer(Machine& machine);
    std::string killMachine(Machine& machine);

    // Whether the records of the last quiet point survive somewhere when machine `lost` (-1: the
    // server) forgets them.
    bool settledSurvivesWithout(int lost) const;
    // Every session ends (as when the program ends) and starts again; each machine keeps being
    // offline or online.
    bool restartMachines();
    // Every machine online until all are synced; then the checks. Empty when all held.
    std::vector<std::string> quietPoint();
    std::vector<std::string> check(const json& server);
    // The values a key may hold now: per machine its last certain write and the uncertain ones
    // after it, and the settled value when no machine surely wrote.
    std::vector<json> candidates(const std::string& key, const json& settled) const;
    std::string failure(const std::vector<std::string>& problems) const;
    // The writes of `key` since the last quiet point, for a failure message.
    std::string history(const std::string& key) const;
    void noteClientIds();
    // The server's changesets that name record `id`, with the machine that sent each.
    std::string serverHistory(const std::string& id) const;

    ConvergenceSettings settings_;
    QRandomGenerator random_;
    SyncServerProcess server_{servedSchemaArguments()};
    // The copies live in a temporary folder under the home directory, which QTemporaryDir removes
    // with the run.
    QTemporaryDir backups_{QDir::home().filePath("convergence-backups-XXXXXX")};
    std::vector<Machine> machines_;
    QString identity_;
    // The latest copy of the server's data folder.
    std::optional<Backup> serverBackup_;
    // Becomes false once the server's folder is put back to a copy older than the last quiet
    // point.
    bool serverHoldsSettled_ = true;

    // The event counter across the whole run. It stamps writes, copies and log lines, and editCard
    // also uses it to make distinct values.
    int time_ = 0;
    int round_ = 0;
    // The server's records at the last quiet point, which check uses as its baseline.
    json settled_ = json::object();
    // Writes since the last quiet point, grouped by key in event order; quietPoint clears them.
    std::map<std::string, std::vector<Write>> writes_;
    // Every id ever created, in creation order, which present uses so that picks do not depend on
    // random ids.
    std::map<std::string, std::vector<std::string>> created_{{"Board", {}}, {"Card", {}}};
    std::vector<std::string> log_;
    // Set by an event that leaves the run unable to continue; run stops right after that event.
    std::string fatal_;
    // Which machine each client id of the server's history was, for the failure message.
    std::map<std::string, int> clients_;
    // The first records the checks found wrong.
    std::vector<std::string> suspects_;
};

const std::vector<ConvergenceRun::EventKind>& ConvergenceRun::eventKinds() {
    // The weights add up to 92. run draws a number below that sum and walks the list, so a card
    // edit comes up 24 times in 92 and a server restore once.
    static const std::vector<EventKind> kinds{
        {"edit a card", 24, &ConvergenceRun::editCard},
        {"edit a board", 8, &ConvergenceRun::editBoard},
        {"create a board", 5, &ConvergenceRun::addBoard},
        {"create a card", 12, &ConvergenceRun::addCard},
        {"delete a card", 4, &ConvergenceRun::removeCard},
        {"delete a board", 2, &ConvergenceRun::removeBoard},
        {"move a card to its list's end", 5, &ConvergenceRun::moveInList},
        {"remove a card from a list", 3, &ConvergenceRun::takeOutOfList},
        {"move a card to another board", 3, &ConvergenceRun::moveToOtherBoard},
        {"go offline or online", 8, &ConvergenceRun::toggleOnline},
        {"let sync run", 8, &ConvergenceRun::letSyncRun},
        {"copy the local database", 3, &ConvergenceRun::backUpStore},
        {"put the local database's copy back", 2, &ConvergenceRun::rollStoreBack},
        {"copy the server's data folder", 2, &ConvergenceRun::backUpServer},
        {"put the server's data folder's copy back", 1, &ConvergenceRun::restoreServer},
        {"kill the machine", 2, &ConvergenceRun::killMachine},
    };
    return kinds;
}

bool ConvergenceRun::start() {
    if (!server_.start()) {
        fatal_ = "the server did not start: " + server_.log().toStdString();
        return false;
    }
    syncclient::setTrustedCaForTesting(server_.caPem());
    for (int i = 0; i < settings_.machines; ++i) {
        Machine machine;
        machine.device = std::make_unique<SyncDevice>();
        // Machine 0 registers and the others log in to the same account. identity_ comes from the
        // first login.
        if (const auto error =
                machine.device->logIn(server_, "fuzz@example.com", "uid-fuzz", i == 0)) {
            fatal_ = "machine " + std::to_string(i) + " could not log in: " + error->toStdString();
            return false;
        }
        if (i == 0)
            identity_ = syncclient::SyncUser::current()->identity();
        if (!machine.device->connect()) {
            fatal_ = "machine " + std::to_string(i) + " did not connect";
            return false;
        }
        // Kept for the file copies made by backups, rollbacks and kills.
        machine.localPath = machine.device->session()->localPath();
        machines_.push_back(std::move(machine));
    }
    return true;
}

// Records are taken in the order of their creation, not of their random ids, so that a seed
// replays the same events as far as the timing of the traffic allows.
std::vector<std::string> ConvergenceRun::present(const json& records, const char* cls) const {
    // Ids missing from these records are left out, so a record this machine does not have is never
    // picked.
    std::vector<std::string> ids;
    for (const std::string& id : created_.at(cls))
        if (ofClass(records, cls).contains(id))
            ids.push_back(id);
    return ids;
}

std::string ConvergenceRun::pickId(const json& records, const char* cls) {
    const std::vector<std::string> ids = present(records, cls);
    return ids.empty() ? std::string() : ids[std::size_t(pick(int(ids.size())))];
}

// Gathers every board and card pair from the lists of present boards, in the boards' creation
// order, and picks one, or returns none when no list has entries.
std::optional<std::pair<std::string, std::string>> ConvergenceRun::pickEntry(const json& records) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string& board : present(records, "Board"))
        for (const json& card : records["Board"][board].value("cards", json::array()))
            entries.emplace_back(board, card.get<std::string>());
    if (entries.empty())
        return std::nullopt;
    return entries[std::size_t(pick(int(entries.size())))];
}

void ConvergenceRun::record(const std::string& key, int machine, json value) {
    // Every Write starts out certain and carries the current event's time.
    writes_[key].push_back(Write{machine, time_, std::move(value)});
}

std::string ConvergenceRun::editCard(Machine& machine) {
    const json records = machine.device->records();
    const std::string id = pickId(records, "Card");
    if (id.empty())
        return {};
    // The card's current values, read for the done and index edits.
    const json& now = records["Card"][id];
    const std::string field = cardFields[pick(6)];
    const QString text = QStringLiteral("%1 %2").arg(QString::fromStdString(field)).arg(time_);
    json value;
    // The new value is computed first, so the Write holds exactly what is written. An index
    // becomes (old + 1 + 0..19) % 40, which differs from an old index in 0..39; 39 with a draw of
    // 0 gives 0. When due is set, one draw in four leaves value null and clears it; otherwise due
    // gets a new midnight, the day number times 86400000 ms.
    if (field == "title" || field == "memo")
        value = text.toStdString();
    else if (field == "link")
        value = "work/" + std::to_string(time_) + "/"; // a working folder, relative
    else if (field == "done")
        value = !now["done"].get<bool>();
    else if (field == "index")
        value = (now["index"].get<qint64>() + 1 + pick(20)) % 40;
    else if (now["due"].is_null() || pick(4) > 0)
        value = (19675LL + time_) * 86400000LL; // a new day, midnight UTC
    // The card receives the same value the Write records, with due built in UTC from its
    // milliseconds.
    const bool written = updateCard(QString::fromStdString(id), [&](Card& card) {
        if (field == "title")
            card.title = text;
        else if (field == "memo")
            card.memo = text;
        else if (field == "link")
            card.link = QString::fromStdString(value.get<std::string>());
        else if (field == "done")
            card.done = value.get<bool>();
        else if (field == "index")
            card.index = value.get<qint64>();
        else
            card.due = value.is_null() ? std::nullopt
                                       : std::optional(QDateTime::fromMSecsSinceEpoch(
                                             value.get<qint64>(), QTimeZone::utc()));
    });
    if (!written)
        return "could not edit card " + id;
    // Recorded only after updateCard succeeds, so a failed edit leaves the oracle unchanged.
    record(fieldKey("Card", id, field), indexOf(machine), value);
    return "card " + id.substr(0, 8) + " " + field + " = " + value.dump();
}

std::string ConvergenceRun::editBoard(Machine& machine) {
    const json records = machine.device->records();
    const std::string id = pickId(records, "Board");
    if (id.empty())
        return {};
    // A coin decides between renaming the board and shifting its index by 1 to 20, modulo 40.
    const bool rename = pick(2) == 0;
    const json value =
        rename ? json("name " + std::to_string(time_))
               : json((records["Board"][id]["index"].get<qint64>() + 1 + pick(20)) % 40);
    const bool written = updateBoard(QString::fromStdString(id), [&](Board& board) {
        if (rename)
            board.name = QString::fromStdString(value.get<std::string>());
        else
            board.index = value.get<qint64>();
    });
    if (!written)
        return "could not edit board " + id;
    record(fieldKey("Board", id, rename ? "name" : "index"), indexOf(machine), value);
    return "board " + id.substr(0, 8) + (rename ? " name = " : " index = ") + value.dump();
}

std::string ConvergenceRun::addBoard(Machine& machine) {
    machine.device->use();
    const auto board = createBoard(QStringLiteral("board %1").arg(time_));
    if (!board)
        return "could not create a board";
    const std::string id = board->id.toStdString();
    created_["Board"].push_back(id);
    // A new board records that it exists plus both its fields, so check accepts its initial name
    // and index.
    record(recordKey("Board", id), indexOf(machine), true);
    record(fieldKey("Board", id, "name"), indexOf(machine), board->name.toStdString());
    record(fieldKey("Board", id, "index"), indexOf(machine), board->index);
    return "create board " + id.substr(0, 8);
}

std::string ConvergenceRun::addCard(Machine& machine) {
    const json records = machine.device->records();
    const auto card = createCard(QStringLiteral("card %1").arg(time_));
    if (!card)
        return "could not create a card";
    const std::string id = card->id.toStdString();
    created_["Card"].push_back(id);
    const int m = indexOf(machine);
    // Records existence and all six fields with the values a new card is expected to hold.
    record(recordKey("Card", id), m, true);
    const json fields{{"title", card->title.toStdString()},
                      {"index", card->index},
                      {"done", false},
                      {"memo", ""},
                      {"due", nullptr},
                      {"link", ""}};
    for (const auto& [field, value] : fields.items())
        record(fieldKey("Card", id, field), m, value);
    // The board is picked from records read before the card existed. With no board, or on one draw
    // in three, the card stays unlisted.
    const std::string board = pickId(records, "Board");
    if (board.empty() || pick(3) == 0)
        return "create card " + id.substr(0, 8);
    if (!appendCard(QString::fromStdString(board), *card))
        return "could not append card " + id + " to board " + board;
    record(entryKey(board, id), m, true);
    return "create card " + id.substr(0, 8) + " in board " + board.substr(0, 8);
}

std::string ConvergenceRun::removeCard(Machine& machine) {
    const json records = machine.device->records();
    const std::string id = pickId(records, "Card");
    if (id.empty())
        return {};
    if (!deleteCard(QString::fromStdString(id)))
        return "could not delete card " + id;
    // Records the card as surely deleted; check then requires it to be gone unless a rollback
    // makes the deletion uncertain.
    record(recordKey("Card", id), indexOf(machine), false);
    return "delete card " + id.substr(0, 8);
}

std::string ConvergenceRun::removeBoard(Machine& machine) {
    const json records = machine.device->records();
    const std::string id = pickId(records, "Board");
    if (id.empty())
        return {};
    if (!deleteBoard(QString::fromStdString(id)))
        return "could not delete board " + id;
    record(recordKey("Board", id), indexOf(machine), false);
    // Each card in the board's list, as this machine sees it, is recorded as deleted too, matching
    // the delete of a board with its cards.
    for (const json& card : records["Board"][id].value("cards", json::array()))
        record(recordKey("Card", card.get<std::string>()), indexOf(machine), false);
    return "delete board " + id.substr(0, 8) + " with its cards";
}

std::string ConvergenceRun::moveInList(Machine& machine) {
    const auto entry = pickEntry(machine.device->records());
    if (!entry)
        return {};
    const auto card = fetchCard(QString::fromStdString(entry->second));
    // The event treats appending an already listed card as moving it to the list's end. The oracle
    // records only that the entry is present.
    if (!card || !appendCard(QString::fromStdString(entry->first), *card))
        return "could not move card " + entry->second;
    record(entryKey(entry->first, entry->second), indexOf(machine), true);
    return "move card " + entry->second.substr(0, 8) + " to the end of board " +
           entry->first.substr(0, 8);
}

namespace {

// Takes `card` out of `from`'s list and appends it to `to`'s (when given), in one write.
bool relist(const std::string& from, const std::string& card, const std::string& to) {
    // Both boards are found before any write, and the call fails if either is missing. The removal
    // and the append share one write transaction.
    std::optional<store::Realm> realm = openSyncedRealm();
    if (!realm)
        return false;
    const auto find = [&](const std::string& id) {
        return realm->objects<Board>()
            .filter(QStringLiteral("id = %@"), QString::fromStdString(id))
            .first();
    };
    auto source = find(from);
    if (!source || !*source)
        return false;
    std::optional<Board> target;
    if (!to.empty()) {
        auto found = find(to);
        if (!found || !*found)
            return false;
        target = **found;
    }
    bool done = false;
    // done stays false when the card is not in the source list or a list call fails, so a
    // transaction that committed without moving anything still reports failure.
    const bool committed = bool(realm->write([&] {
        Board& board = **source;
        for (std::size_t i = 0; i < board.cards.size(); ++i) {
            if (board.cards.at(i).id.toStdString() != card)
                continue;
            const Card moved = board.cards.at(i);
            done = bool(board.cards.remove(i)) && (!target || bool(target->cards.append(moved)));
            return;
        }
    }));
    return committed && done;
}

} // namespace

std::string ConvergenceRun::takeOutOfList(Machine& machine) {
    const auto entry = pickEntry(machine.device->records());
    if (!entry)
        return {};
    if (!relist(entry->first, entry->second, {}))
        return "could not remove card " + entry->second + " from board " + entry->first;
    record(entryKey(entry->first, entry->second), indexOf(machine), false);
    return "remove card " + entry->second.substr(0, 8) + " from board " + entry->first.substr(0, 8);
}

std::string ConvergenceRun::moveToOtherBoard(Machine& machine) {
    const json records = machine.device->records();
    const auto entry = pickEntry(records);
    const std::string to = pickId(records, "Board");
    // to is never empty once an entry exists, because that entry's board is present. A move onto
    // the same board is skipped.
    if (!entry || to == entry->first)
        return {};
    if (!relist(entry->first, entry->second, to))
        return "could not move card " + entry->second + " to board " + to;
    // A move is recorded as two entry writes: absent from the old list and present in the new one.
    record(entryKey(entry->first, entry->second), indexOf(machine), false);
    record(entryKey(to, entry->second), indexOf(machine), true);
    return "move card " + entry->second.substr(0, 8) + " from board " + entry->first.substr(0, 8) +
           " to board " + to.substr(0, 8);
}

std::string ConvergenceRun::toggleOnline(Machine& machine) {
    auto* session = machine.device->session();
    if (!session)
        return "has no session";
    // The flag and the session change together, so restartMachines can restore the state after a
    // restart.
    machine.offline = !machine.offline;
    machine.offline ? session->suspend() : session->resume();
    return machine.offline ? "offline" : "online";
}

std::string ConvergenceRun::letSyncRun(Machine&) {
    // Spins 5 to 64 ms so that queued traffic gets handled.
    const int ms = 5 + pick(60);
    corvtest::spin(ms);
    return "let sync run " + std::to_string(ms) + " ms";
}

std::string ConvergenceRun::backUpStore(Machine& machine) {
    // One file per machine, overwritten by the next copy of that machine.
    const QString path = backups_.filePath(QStringLiteral("machine-%1.copy").arg(indexOf(machine)));
    if (!copyDatabase(machine.localPath, path))
        return "could not copy the database";
    machine.backup = Backup{path, time_, round_};
    return "copy the local database";
}

bool ConvergenceRun::settledSurvivesWithout(int lost) const {
    // For example, while the server is still settled and lost is 2, the answer is true at once.
    // With lost at -1 the server does not count, and some machine other than lost has to hold the
    // settled records.
    if (serverHoldsSettled_ && lost != -1)
        return true;
    for (const Machine& machine : machines_)
        if (machine.holdsSettled && lost != indexOf(machine))
            return true;
    return false;
}

bool ConvergenceRun::restartMachines() {
    for (Machine& machine : machines_) {
        // Called after endAll. Each connect starts a session on the same database, and a machine
        // marked offline is suspended again at once.
        if (!machine.device->connect()) {
            fatal_ = "machine " + std::to_string(indexOf(machine)) + " did not connect again";
            return false;
        }
        if (machine.offline)
            machine.device->session()->suspend();
    }
    return true;
}

std::string ConvergenceRun::rollStoreBack(Machine& machine) {
    if (!machine.backup)
        return {};
    // A copy from this round loses only writes made since it was taken. A copy from an earlier
    // round also predates the quiet point, so it is put back only if another holder keeps the
    // settled records.
    const bool older = machine.backup->round < round_;
    if (older && !settledSurvivesWithout(indexOf(machine)))
        return {};
    // Every session ends before the file is overwritten and every session restarts afterwards, as
    // when the program restarts.
    syncclient::SyncManager::shared().endAll();
    if (!copyDatabase(machine.backup->path, machine.localPath)) {
        fatal_ = "could not put the database's copy back";
        return {};
    }
    const int m = indexOf(machine);
    // This machine's writes after the copy's time become uncertain. With the copy taken at event
    // 10, a write at event 12 may or may not have reached the server before the rollback.
    for (auto& [key, writes] : writes_)
        for (Write& write : writes)
            if (write.machine == m && write.time > machine.backup->time)
                write.certain = false;
    if (older)
        machine.holdsSettled = false;
    if (!restartMachines())
        return {};
    return "put back the database's copy of event " + std::to_string(machine.backup->time);
}

std::string ConvergenceRun::backUpServer(Machine&) {
    // The server stops so its folder is copied at rest. It starts again even if the copy failed,
    // and only a failed start is fatal.
    server_.stop();
    const QString path = backups_.filePath(QStringLiteral("server-%1").arg(time_));
    const bool copied = copyFolder(server_.dataDir(), path);
    if (!server_.start()) {
        fatal_ = "the server did not start again";
        return {};
    }
    if (!copied)
        return "could not copy the server's data folder";
    serverBackup_ = Backup{path, time_, round_};
    return "copy the server's data folder";
}

std::string ConvergenceRun::restoreServer(Machine&) {
    if (!serverBackup_)
        return {};
    // The same rule as rollStoreBack, with -1 standing for the server. No Write belongs to the
    // server, so none is marked uncertain.
    const bool older = serverBackup_->round < round_;
    if (older && !settledSurvivesWithout(-1))
        return {};
    server_.stop();
    if (!QDir(server_.dataDir()).removeRecursively() ||
        !copyFolder(serverBackup_->path, server_.dataDir()) || !server_.start()) {
        fatal_ = "could not put the server's data folder back";
        return {};
    }
    if (older)
        serverHoldsSettled_ = false;
    return "put back the server's data folder of event " + std::to_string(serverBackup_->time);
}

// The files as a SIGKILL would leave them at a random moment of the machine's traffic (every
// store write runs on this thread, so the copy sees no half-done transaction); what the session
// does after that moment is lost with it.
std::string ConvergenceRun::killMachine(Machine& machine) {
    // A random 0 to 39 ms of traffic runs first. The copy taken then is the kill's snapshot, and
    // putting it back after endAll discards whatever the sessions wrote while ending.
    const int ms = pick(40);
    corvtest::spin(ms);
    const QString path = backups_.filePath(QStringLiteral("killed"));
    if (!copyDatabase(machine.localPath, path)) {
        fatal_ = "could not copy the database at the kill";
        return {};
    }
    syncclient::SyncManager::shared().endAll();
    if (!copyDatabase(path, machine.localPath)) {
        fatal_ = "could not put the killed machine's database back";
        return {};
    }
    if (!restartMachines())
        return {};
    return "kill after " + std::to_string(ms) + " ms, start again";
}

std::vector<json> ConvergenceRun::candidates(const std::string& key, const json& settled) const {
    // Goes machine by machine in index order, and a certain write drops that machine's earlier
    // values. For example, if machine 0 wrote A certainly then B uncertainly, and machine 1 wrote
    // C uncertainly, the candidates are A, B and C. The settled value is allowed only when no
    // write was certain.
    std::vector<json> out;
    bool surelyWritten = false;
    const auto found = writes_.find(key);
    if (found != writes_.end()) {
        for (int m = 0; m < int(machines_.size()); ++m) {
            std::vector<json> mine;
            for (const Write& write : found->second) {
                if (write.machine != m)
                    continue;
                if (write.certain) {
                    mine.clear();
                    surelyWritten = true;
                }
                mine.push_back(write.value);
            }
            out.insert(out.end(), mine.begin(), mine.end());
        }
    }
    if (!surelyWritten)
        out.push_back(settled);
    return out;
}

std::string ConvergenceRun::history(const std::string& key) const {
    // Lists every write of the key with machine and time, marking uncertain ones as maybe lost; a
    // key with no writes gives an empty list.
    std::string out = " (written since the last quiet point:";
    const auto found = writes_.find(key);
    for (const Write& write : found == writes_.end() ? std::vector<Write>() : found->second)
        out += " " + write.value.dump() + " by machine " + std::to_string(write.machine) + " at " +
               std::to_string(write.time) + (write.certain ? "" : " (maybe lost)") + ";";
    return out + ")";
}

void ConvergenceRun::noteClientIds() {
    // Called after every event. emplace keeps the first machine noted for an id, and a machine
    // whose database has no client id yet is skipped.
    for (const Machine& machine : machines_) {
        machine.device->use();
        const std::optional<store::Realm> realm = openSyncedRealm();
        if (!realm)
            continue;
        const auto id = realm->syncMeta("client_id");
        if (id && *id)
            clients_.emplace(**id, indexOf(machine));
    }
}

std::string ConvergenceRun::serverHistory(const std::string& id) const {
    // Opens the server's database for identity_ read-only. It lists, in version order, each
    // changeset whose ops text contains id, with the sending machine from clients_ or ? when
    // unknown. Of those ops, it prints only the ones whose pk or target equals id.
    const QString file = QDir(server_.dataDir()).filePath("users/" + identity_ + "/ZiZov.sqlite");
    std::string out = "\nthe server's changesets naming " + id + ":";
    sqlite3* db = nullptr;
    sqlite3_stmt* query = nullptr;
    if (sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "SELECT version, client, client_seq, ops, origin_client, origin_seq "
                           "FROM changesets "
                           "WHERE instr(ops, ?) > 0 ORDER BY version",
                           -1, &query, nullptr) == SQLITE_OK) {
        // SQLITE_TRANSIENT makes SQLite take its own copy of the bound text.
        sqlite3_bind_text(query, 1, id.c_str(), int(id.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(query) == SQLITE_ROW) {
            const std::string client = reinterpret_cast<const char*>(sqlite3_column_text(query, 1));
            const auto machine = clients_.find(client);
            out += "\n  version " + std::to_string(sqlite3_column_int64(query, 0)) + " machine " +
                   (machine == clients_.end() ? "?" : std::to_string(machine->second)) +
                   " (client " + client.substr(0, 8) + " seq " +
                   std::to_string(sqlite3_column_int64(query, 2));
            if (sqlite3_column_type(query, 4) != SQLITE_NULL)
                out += std::string(", first made as ") +
                       reinterpret_cast<const char*>(sqlite3_column_text(query, 4)) + ":" +
                       std::to_string(sqlite3_column_int64(query, 5));
            out += "):";
            const json ops =
                json::parse(reinterpret_cast<const char*>(sqlite3_column_text(query, 3)));
            for (const json& op : ops)
                if (op.value("pk", "") == id || op.value("target", "") == id)
                    out += " " + op.dump();
        }
    }
    // SQLite accepts null in both calls, so this cleanup also runs when the open or the prepare
    // failed.
    sqlite3_finalize(query);
    sqlite3_close(db);
    return out;
}

std::vector<std::string> ConvergenceRun::check(const json& server) {
    std::vector<std::string> problems;
    // Keeps at most 12 messages and adds at most two distinct suspect ids, which failure expands
    // with serverHistory. difference can fill suspects_ as well.
    const auto problem = [&](const std::string& what, const std::string& id) {
        if (problems.size() < 12)
            problems.push_back(what);
        if (suspects_.size() < 2 &&
            std::find(suspects_.begin(), suspects_.end(), id) == suspects_.end())
            suspects_.push_back(id);
    };

    // Records: a deletion wins; a record nobody deleted stays.
    std::set<std::pair<std::string, std::string>> known;
    std::set<std::string> misplaced; // their fields and list entries follow from that
    for (const char* cls : {"Board", "Card"}) {
        for (const auto& [id, fields] : ofClass(settled_, cls).items())
            known.emplace(cls, id);
        for (const auto& [id, fields] : ofClass(server, cls).items())
            known.emplace(cls, id);
    }
    for (const auto& [key, writes] : writes_) {
        const auto slash = key.find('/');
        // Record keys have exactly one slash. Their ids join those from the settled snapshot and
        // the server, so a record created and lost since the quiet point is still checked.
        if (std::count(key.begin(), key.end(), '/') == 1)
            known.emplace(key.substr(0, slash), key.substr(slash + 1));
    }
    for (const auto& [cls, id] : known) {
        const bool wasThere = ofClass(settled_, cls.c_str()).contains(id);
        const bool isThere = ofClass(server, cls.c_str()).contains(id);
        bool deletedSurely = false;
        bool deletedMaybe = false;
        bool createdSurely = false;
        bool createdMaybe = false;
        const auto found = writes_.find(recordKey(cls, id));
        if (found != writes_.end()) {
            for (const Write& write : found->second) {
                (write.value.get<bool>() ? createdMaybe : deletedMaybe) = true;
                if (write.certain)
                    (write.value.get<bool>() ? createdSurely : deletedSurely) = true;
            }
        }
        std::string wrong;
        // Three rules. A sure deletion must remove the record. With no deletion at all, a record
        // that was settled or surely created must exist. A record absent at the quiet point, with
        // no creation written, must not reappear.
        if (deletedSurely && isThere)
            wrong = " is there although a machine deleted it";
        else if (!deletedMaybe && (wasThere || createdSurely) && !isThere)
            wrong = " is missing although nobody deleted it";
        else if (!wasThere && !createdMaybe && isThere)
            wrong = " is there although it was deleted before and not created again";
        if (!wrong.empty()) {
            problem(cls + " " + id + wrong + history(recordKey(cls, id)), id);
            // Records that fail here skip the field and list checks, because those expectations
            // depend on the record existing.
            misplaced.insert(id);
        }
    }

    // Fields: what some machine wrote last.
    for (const char* cls : {"Board", "Card"}) {
        const bool isCard = std::string(cls) == "Card";
        for (const auto& [id, fields] : ofClass(server, cls).items()) {
            if (misplaced.count(id))
                continue;
            const json before = ofClass(settled_, cls).value(id, json::object());
            const auto expectWritten = [&](const std::string& field) {
                const json value = fields.value(field, json());
                const std::vector<json> allowed =
                    candidates(fieldKey(cls, id, field), before.value(field, json()));
                if (std::find(allowed.begin(), allowed.end(), value) == allowed.end())
                    problem(std::string(cls) + " " + id + " " + field + " is " + value.dump() +
                                ", not one of the last writes " + json(allowed).dump() +
                                history(fieldKey(cls, id, field)),
                            id);
            };
            if (isCard)
                for (const char* field : cardFields)
                    expectWritten(field);
            else
                for (const char* field : boardFields)
                    expectWritten(field);
        }
    }

    // List entries: present or not as some machine's last list change left them.
    for (const auto& [board, fields] : ofClass(server, "Board").items()) {
        const json before = ofClass(settled_, "Board").value(board, json::object());
        for (const auto& [card, cardRecord] : ofClass(server, "Card").items()) {
            const std::vector<json> allowed =
                candidates(entryKey(board, card), listed(before, card));
            const bool isListed = listed(fields, card);
            if (!misplaced.count(card) && !misplaced.count(board) &&
                std::find(allowed.begin(), allowed.end(), json(isListed)) == allowed.end())
                problem("card " + card + (isListed ? " is" : " is not") + " in board " + board +
                            "'s list against every last list change" +
                            history(entryKey(board, card)),
                        card);
        }
        for (const json& card : fields.value("cards", json::array()))
            if (!ofClass(server, "Card").contains(card.get<std::string>()))
                problem("board " + board + " lists a card that does not exist: " + card.dump(),
                        board);
    }
    return problems;
}

std::vector<std::string> ConvergenceRun::quietPoint() {
    std::vector<SyncDevice*> devices;
    for (Machine& machine : machines_) {
        // Every session is resumed here, so the offline flags are cleared to match.
        machine.offline = false;
        auto* session = machine.device->session();
        if (!session)
            return {"machine " + std::to_string(indexOf(machine)) + " has no session"};
        // Resuming tries again at once instead of after a pause that grew while the server was
        // away.
        session->suspend();
        session->resume();
        devices.push_back(machine.device.get());
    }
    json server;
    // After allSynced, each machine's records are compared with the server's up to three times,
    // 500 ms apart. A machine that still differs after the third try is a failure.
    for (int attempt = 0;; ++attempt) {
        if (!allSynced(server_, devices)) {
            std::string why = "the machines did not finish syncing";
            for (const Machine& machine : machines_)
                if (const auto error = machine.device->session()
                                           ? machine.device->session()->lastError()
                                           : std::nullopt)
                    why += "; machine " + std::to_string(indexOf(machine)) + ": " +
                           error->description.toStdString();
            return {why};
        }
        server = serverRecords(server_, identity_);
        std::vector<std::string> problems;
        for (const Machine& machine : machines_) {
            const json local = machine.device->records();
            if (local != server)
                problems.push_back("machine " + std::to_string(indexOf(machine)) +
                                   " differs from the server (machine / server):" +
                                   difference(local, server, &suspects_));
        }
        if (problems.empty())
            break;
        if (attempt == 2)
            return problems;
        corvtest::spin(500);
    }
    // check runs against the old settled_ and writes_ before they are replaced by this point's
    // records and cleared. After that, every holder counts as settled again.
    std::vector<std::string> problems = check(server);
    settled_ = server;
    writes_.clear();
    serverHoldsSettled_ = true;
    for (Machine& machine : machines_)
        machine.holdsSettled = true;
    return problems;
}

std::string ConvergenceRun::failure(const std::vector<std::string>& problems) const {
    std::ostringstream out;
    // Starts with the seed and the round so the failure can be replayed.
    out << "seed " << settings_.seed << " (run again with CORV_SYNC_SEED=" << settings_.seed
        << "), round " << round_ << ":";
    for (const std::string& problem : problems)
        out << "\n  " << problem;
    for (const std::string& id : suspects_)
        out << serverHistory(id);
    // All of them: the change that went wrong may be rounds old.
    out << "\nevents:";
    for (const std::string& event : log_)
        out << "\n  " << event;
    return out.str();
}

std::optional<std::string> ConvergenceRun::run() {
    if (!start())
        return failure({fatal_});
    const auto& kinds = eventKinds();
    int totalWeight = 0;
    for (const EventKind& kind : kinds)
        totalWeight += kind.weight;
    for (round_ = 0; round_ < settings_.rounds; ++round_) {
        for (int event = 0; event < settings_.eventsPerRound; ++event) {
            ++time_;
            // A weighted draw. A roll of 30 passes the card edit (24) with 6 left, which falls
            // within the board edit's 8, so the board edit is chosen.
            int roll = pick(totalWeight);
            const EventKind* kind = &kinds.front();
            while (roll >= kind->weight)
                roll -= (kind++)->weight;
            // The machine is drawn after the kind, and use() makes it current for the data
            // functions the event calls.
            Machine& machine = machines_[std::size_t(pick(int(machines_.size())))];
            machine.device->use();
            const std::string what = (this->*kind->act)(machine);
            // fatal_ is checked after each event, so a broken environment ends the run with its
            // own message.
            if (!fatal_.empty())
                return failure({fatal_});
            // Answers that arrived meanwhile are handled between two events, as between two
            // keystrokes.
            QCoreApplication::processEvents();
            // Client ids are collected after every event, so one first seen after a rollback or a
            // kill is still mapped.
            noteClientIds();
            // Events that had nothing to act on return empty and stay out of the log.
            if (!what.empty())
                log_.push_back(std::to_string(time_) + " machine " +
                               std::to_string(indexOf(machine)) + ": " + what);
        }
        // Each round ends with a quiet point. Its failure message carries the whole log, because
        // the faulty change may be several rounds old.
        log_.push_back("quiet point");
        const std::vector<std::string> problems = quietPoint();
        if (!problems.empty())
            return failure(problems);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> runConvergence(const ConvergenceSettings& settings) {
    // One run per call; its sessions end when run goes out of scope.
    ConvergenceRun run(settings);
    return run.run();
}

} // namespace synctest
