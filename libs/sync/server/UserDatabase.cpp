#include "UserDatabase.h"

#include "../common/SyncProtocol.h"

#include <sodium.h>

namespace syncserver {

using nlohmann::json;

namespace {

// What a client sent under one seq, as a digest of its instructions in one canonical form
// (parsed and dumped again: object keys sorted, no spaces), so a retry matches whatever the
// spacing of its body.
std::string contentDigest(const json& ops) {
    const std::string text = ops.dump();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

} // namespace

UserDatabase::UserDatabase(const std::string& path) : db_(path) {
    db_.exec(R"(
        CREATE TABLE IF NOT EXISTS changesets(
            version INTEGER PRIMARY KEY, client TEXT NOT NULL,
            client_seq INTEGER NOT NULL, ops TEXT NOT NULL);
        CREATE TABLE IF NOT EXISTS clients(
            client TEXT PRIMARY KEY, last_seq INTEGER NOT NULL) WITHOUT ROWID;
        CREATE TABLE IF NOT EXISTS client_seqs(
            client TEXT NOT NULL, seq INTEGER NOT NULL, digest TEXT NOT NULL,
            PRIMARY KEY(client, seq)) WITHOUT ROWID;
        CREATE TABLE IF NOT EXISTS changeset_origins(
            client TEXT NOT NULL, seq INTEGER NOT NULL, digest TEXT NOT NULL,
            PRIMARY KEY(client, seq)) WITHOUT ROWID;
        CREATE TABLE IF NOT EXISTS named_origins(
            origin TEXT PRIMARY KEY, version INTEGER NOT NULL) WITHOUT ROWID;
        CREATE TABLE IF NOT EXISTS recoveries_seen(
            client TEXT NOT NULL, seq INTEGER NOT NULL, version INTEGER NOT NULL,
            PRIMARY KEY(client, seq, version)) WITHOUT ROWID;
        CREATE TABLE IF NOT EXISTS objects(
            class TEXT NOT NULL, pk TEXT NOT NULL, fields TEXT NOT NULL,
            PRIMARY KEY(class, pk)) WITHOUT ROWID;
        CREATE INDEX IF NOT EXISTS objects_pk ON objects(pk);
        CREATE TABLE IF NOT EXISTS tombstones(
            class TEXT NOT NULL, pk TEXT NOT NULL, PRIMARY KEY(class, pk)) WITHOUT ROWID;
        CREATE TABLE IF NOT EXISTS list_items(
            owner_class TEXT NOT NULL, owner_pk TEXT NOT NULL, prop TEXT NOT NULL,
            target TEXT NOT NULL, position INTEGER NOT NULL,
            PRIMARY KEY(owner_class, owner_pk, prop, target)) WITHOUT ROWID;
        CREATE INDEX IF NOT EXISTS list_items_target ON list_items(target);
        CREATE TABLE IF NOT EXISTS field_writes(
            class TEXT NOT NULL, pk TEXT NOT NULL, field TEXT NOT NULL, version INTEGER NOT NULL,
            origin TEXT, replaces TEXT, PRIMARY KEY(class, pk, field)) WITHOUT ROWID;
        CREATE TABLE IF NOT EXISTS list_writes(
            owner_class TEXT NOT NULL, owner_pk TEXT NOT NULL, prop TEXT NOT NULL,
            target TEXT NOT NULL, version INTEGER NOT NULL, recovered INTEGER NOT NULL,
            PRIMARY KEY(owner_class, owner_pk, prop, target)) WITHOUT ROWID;
        CREATE INDEX IF NOT EXISTS list_writes_target ON list_writes(target);
    )");
    // Databases made by earlier versions get the columns added since, empty: field writes that
    // name no origin, changesets sent under their first id, and list writes of machines.
    const auto addColumn = [&](const char* table, const char* column, const char* type) {
        auto has = db_.prepare(std::string("SELECT COUNT(*) FROM pragma_table_info('") + table +
                               "') WHERE name = '" + column + "'");
        if (has.step() && has.integer(0) == 0)
            db_.exec(std::string("ALTER TABLE ") + table + " ADD COLUMN " + column + " " + type +
                     ";");
    };
    addColumn("field_writes", "origin", "TEXT");
    addColumn("field_writes", "replaces", "TEXT");
    addColumn("changesets", "origin_client", "TEXT");
    addColumn("changesets", "origin_seq", "INTEGER");
    addColumn("list_writes", "recovered", "INTEGER NOT NULL DEFAULT 0");
    auto latest = db_.prepare("SELECT COALESCE(MAX(version), 0) FROM changesets");
    latest.step();
    version_ = latest.integer(0);
}

std::variant<PushResult, PushRefusal> UserDatabase::push(const PushRequest& request) {
    std::unique_lock lock(mutex_);
    SqliteTransaction transaction(db_);

    std::int64_t lastSeq = 0;
    auto& known = db_.cached("SELECT last_seq FROM clients WHERE client = ?");
    if (known.bind(1, request.client).step())
        lastSeq = known.integer(0);
    known.reset();
    // Within the push, seqs follow on (checked when parsed). A stored seq is
    // a retry only with the content stored under it (seqs stored before
    // digests were kept are taken as retries); the first new one must follow
    // the last stored.
    std::vector<std::string> digests;
    digests.reserve(request.changesets.size());
    auto& stored = db_.cached("SELECT digest FROM client_seqs WHERE client = ? AND seq = ?");
    for (const auto& changeset : request.changesets) {
        digests.push_back(contentDigest(changeset.ops));
        std::string reused;
        if (changeset.seq > lastSeq) {
            // A new number of this client that a change sent under another id was first made
            // under: a copy that went back to an earlier state gave it again, to other content.
            if (originHeld({request.client, changeset.seq}, digests.back(), false) ==
                OriginHeld::otherContent)
                reused = " is stored already with other content, sent under another id";
        } else {
            std::string before;
            if (stored.bind(1, request.client).bind(2, changeset.seq).step())
                before = stored.text(0);
            stored.reset();
            if (!before.empty() && before != digests.back())
                reused = " is stored already with other content";
        }
        if (!reused.empty())
            return PushRefusal{syncprotocol::error::sequenceReused,
                               "seq " + std::to_string(changeset.seq) + " of client " +
                                   request.client + reused +
                                   "; the client's local copy went back to an earlier state",
                               changeset.seq, lastSeq};
    }
    for (const auto& changeset : request.changesets) {
        if (changeset.seq <= lastSeq)
            continue;
        if (changeset.seq != lastSeq + 1)
            return PushRefusal{syncprotocol::error::sequenceGap,
                               "seq " + std::to_string(changeset.seq) + " of client " +
                                   request.client + " does not follow on its last stored seq " +
                                   std::to_string(lastSeq),
                               changeset.seq, lastSeq};
        break;
    }

    std::int64_t version = version_;
    auto& insert =
        db_.cached("INSERT INTO changesets(version, client, client_seq, ops, origin_client, "
                   "origin_seq) VALUES(?, ?, ?, ?, ?, ?)");
    auto& remember = db_.cached("INSERT INTO client_seqs(client, seq, digest) VALUES(?, ?, ?)");
    auto& rememberOrigin =
        db_.cached("INSERT OR IGNORE INTO changeset_origins(client, seq, digest) VALUES(?, ?, ?)");
    for (std::size_t i = 0; i < request.changesets.size(); ++i) {
        const auto& changeset = request.changesets[i];
        if (changeset.seq <= lastSeq)
            continue; // already applied: the client retried after a lost answer
        remember.bind(1, request.client).bind(2, changeset.seq).bind(3, digests[i]).run();
        lastSeq = changeset.seq;
        // A change stored already under the id it was first made under, or sent before under
        // another: applied again it would undo what others wrote since.
        const auto first = changeset.origin.value_or(std::pair{request.client, changeset.seq});
        const OriginHeld held = originHeld(first, digests[i], changeset.origin.has_value());
        if (held == OriginHeld::sameContent)
            continue;
        // Where another change holds the id and seq it names (given again by a copy that went
        // back), it is known by the id it comes under: one identity never stands for two writes.
        const bool keepsOrigin = changeset.origin && held == OriginHeld::none;
        const auto origin = keepsOrigin ? first : std::pair{request.client, changeset.seq};
        if (keepsOrigin)
            rememberOrigin.bind(1, origin.first).bind(2, origin.second).bind(3, digests[i]).run();
        const std::string changeIdentity = origin.first + ':' + std::to_string(origin.second);
        // A change whose values a recovery sent already, naming it as the write they came from,
        // is as old as that recovery (a copy put back sends it again, never having had its
        // answer): its field values and list entries stand only where nobody wrote, placed or
        // removed them since. A create still writes only a record the server does not hold.
        const std::optional<std::int64_t> namedAt =
            changeset.reused ? std::nullopt : versionNaming(origin);
        json effective = json::array();
        for (const auto& op : changeset.ops) {
            json applied = op;
            const std::string kind = applied.value("op", std::string());
            if (kind == syncprotocol::seenOp) {
                noteSeen(applied["clients"], version + 1);
                effective.push_back(std::move(applied));
                continue;
            }
            if (namedAt && (kind == "set" || kind == "list_append" || kind == "list_remove"))
                applied["as_of"] = std::min(*namedAt, applied.value("as_of", *namedAt));
            if (!apply(applied, version + 1, changeIdentity))
                continue;
            noteNamedOrigins(applied, version + 1);
            effective.push_back(std::move(applied));
        }
        if (effective.empty())
            continue;
        insert.bind(1, ++version).bind(2, request.client).bind(3, changeset.seq);
        insert.bind(4, effective.dump());
        if (keepsOrigin)
            insert.bind(5, origin.first).bind(6, origin.second);
        else
            insert.bindNull(5).bindNull(6);
        insert.run();
    }
    db_.prepare("INSERT INTO clients(client, last_seq) VALUES(?, ?) "
                "ON CONFLICT(client) DO UPDATE SET last_seq = excluded.last_seq")
        .bind(1, request.client)
        .bind(2, lastSeq)
        .run();
    transaction.commit();

    const bool grew = version != version_;
    version_ = version;
    lock.unlock();
    if (grew) {
        changed_.notify_all();
        wakeWatchers();
    }
    return PushResult{lastSeq, version};
}

std::optional<std::int64_t>
UserDatabase::versionNaming(const std::pair<std::string, std::int64_t>& origin) {
    // A recovery that had seen the change wrote what its records held after it: the change is
    // as old as the version before.
    auto& query = db_.cached(
        "SELECT MIN(version) FROM (SELECT version FROM named_origins WHERE origin = ?1 "
        "UNION ALL SELECT version - 1 FROM recoveries_seen WHERE client = ?2 AND seq >= ?3)");
    std::optional<std::int64_t> version;
    query.bind(1, origin.first + ':' + std::to_string(origin.second))
        .bind(2, origin.first)
        .bind(3, origin.second);
    if (query.step() && !query.isNull(0))
        version = query.integer(0);
    query.reset();
    return version;
}

void UserDatabase::noteSeen(const json& clients, std::int64_t version) {
    auto& note =
        db_.cached("INSERT OR IGNORE INTO recoveries_seen(client, seq, version) VALUES(?, ?, ?)");
    for (const auto& [client, seq] : clients.items())
        note.bind(1, client).bind(2, seq.get<std::int64_t>()).bind(3, version).run();
}

void UserDatabase::noteNamedOrigins(const json& op, std::int64_t version) {
    const auto origins = op.find("origins");
    if (origins == op.end() || !origins->is_object())
        return;
    auto& note = db_.cached("INSERT OR IGNORE INTO named_origins(origin, version) VALUES(?, ?)");
    for (const auto& [field, origin] : origins->items())
        if (origin.is_string())
            note.bind(1, origin.get<std::string>()).bind(2, version).run();
}

UserDatabase::OriginHeld
UserDatabase::originHeld(const std::pair<std::string, std::int64_t>& origin,
                         const std::string& digest, bool underAnotherId) {
    const auto held = [&](SqliteStatement& query) {
        OriginHeld found = OriginHeld::none;
        if (query.bind(1, origin.first).bind(2, origin.second).step())
            found = query.text(0) == digest ? OriginHeld::sameContent : OriginHeld::otherContent;
        query.reset();
        return found;
    };
    const OriginHeld asSent =
        underAnotherId
            ? held(db_.cached("SELECT digest FROM client_seqs WHERE client = ? AND seq = ?"))
            : OriginHeld::none;
    if (asSent == OriginHeld::sameContent)
        return asSent;
    const OriginHeld asOrigin =
        held(db_.cached("SELECT digest FROM changeset_origins WHERE client = ? AND seq = ?"));
    return asOrigin == OriginHeld::none ? asSent : asOrigin;
}

ChangesPage UserDatabase::changesAfter(std::int64_t after, std::chrono::milliseconds wait,
                                       std::size_t maxChangesets, std::size_t maxBytes) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, wait, [&] { return version_ > after; });

    ChangesPage page;
    page.version = version_;
    if (after > 0) {
        auto& base = db_.cached("SELECT client, client_seq FROM changesets WHERE version = ?");
        if (base.bind(1, after).step())
            page.base.emplace(base.text(0), base.integer(1));
        base.reset();
    }
    auto query = db_.prepare("SELECT version, client, client_seq, ops, origin_client, "
                             "origin_seq FROM changesets WHERE version > ? ORDER BY version "
                             "LIMIT ?");
    query.bind(1, after).bind(2, static_cast<std::int64_t>(maxChangesets));
    std::size_t bytes = 0;
    while (bytes < maxBytes && query.step()) {
        StoredChangeset changeset{query.integer(0), query.text(1), query.integer(2), query.text(3)};
        if (!query.isNull(4))
            changeset.origin.emplace(query.text(4), query.integer(5));
        bytes += changeset.ops.size();
        page.changesets.push_back(std::move(changeset));
    }
    const std::int64_t reached = page.changesets.empty() ? after : page.changesets.back().version;
    page.more = reached < version_;
    return page;
}

UserDatabase::WatchId UserDatabase::watch(std::int64_t after, std::function<void()> wake) {
    std::lock_guard lock(watchMutex_);
    // A push stores the version before it takes this lock to wake watchers,
    // so one that commits meanwhile is either seen here or wakes this one.
    if (version_.load() > after)
        return 0;
    const WatchId id = nextWatch_++;
    watchers_.emplace(id, Watcher{after, std::move(wake)});
    return id;
}

void UserDatabase::unwatch(WatchId id) {
    std::lock_guard lock(watchMutex_);
    watchers_.erase(id);
}

void UserDatabase::wakeWatchers() {
    std::vector<std::function<void()>> woken;
    {
        std::lock_guard lock(watchMutex_);
        const std::int64_t version = version_.load();
        for (auto it = watchers_.begin(); it != watchers_.end();) {
            if (it->second.after < version) {
                woken.push_back(std::move(it->second.wake));
                it = watchers_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& wake : woken)
        wake();
}

bool UserDatabase::objectExists(const std::string& className, const std::string& pk) {
    auto& query = db_.cached("SELECT 1 FROM objects WHERE class = ? AND pk = ?");
    return query.bind(1, className).bind(2, pk).hasRow();
}

json UserDatabase::notReplaced(const std::string& className, const std::string& pk,
                               const json& fields, const std::string& change) {
    auto& written =
        db_.cached("SELECT replaces FROM field_writes WHERE class = ? AND pk = ? AND field = ?");
    json kept = json::object();
    for (const auto& [field, value] : fields.items()) {
        const bool replaced = written.bind(1, className).bind(2, pk).bind(3, field).step() &&
                              !written.isNull(0) &&
                              syncprotocol::namesOrigin(written.text(0), change);
        written.reset();
        if (!replaced)
            kept[field] = value;
    }
    return kept;
}

json UserDatabase::unwrittenSince(const std::string& className, const std::string& pk,
                                  const json& fields, std::int64_t base, const json& replaces) {
    auto& written = db_.cached(
        "SELECT version, origin FROM field_writes WHERE class = ? AND pk = ? AND field = ?");
    json kept = json::object();
    for (const auto& [field, value] : fields.items()) {
        // Writes stored before versions were kept per field are older than any base read since.
        bool newer = written.bind(1, className).bind(2, pk).bind(3, field).step() &&
                     written.integer(0) > base;
        // Unless that later write is a value sent again from a write the recovering machine held
        // and replaced (another recovery's, which read the history before this one's value
        // came back): this one is newer than it.
        if (newer && !written.isNull(1) && replaces.is_object()) {
            const json named = replaces.value(field, json());
            if (named.is_string() &&
                syncprotocol::namesOrigin(named.get<std::string>(), written.text(1)))
                newer = false;
        }
        written.reset();
        if (!newer)
            kept[field] = value;
    }
    return kept;
}

void UserDatabase::mergeFields(const std::string& className, const std::string& pk,
                               const json& fields, bool create, std::int64_t version,
                               const json& origins, const json& replaces) {
    json merged = json::object();
    if (!create) {
        auto& current = db_.cached("SELECT fields FROM objects WHERE class = ? AND pk = ?");
        if (current.bind(1, className).bind(2, pk).step())
            merged = json::parse(current.text(0));
        current.reset();
    }
    merged.update(fields);
    db_.cached("INSERT INTO objects(class, pk, fields) VALUES(?, ?, ?) "
               "ON CONFLICT(class, pk) DO UPDATE SET fields = excluded.fields")
        .bind(1, className)
        .bind(2, pk)
        .bind(3, merged.dump())
        .run();
    // With the write a value sent again came from (none for a new write).
    auto& written = db_.cached(
        "INSERT INTO field_writes(class, pk, field, version, origin, replaces) VALUES(?, ?, ?, ?, "
        "?, ?) ON CONFLICT(class, pk, field) DO UPDATE SET version = excluded.version, origin = "
        "excluded.origin, replaces = excluded.replaces");
    for (const auto& [field, value] : fields.items()) {
        written.bind(1, className).bind(2, pk).bind(3, field).bind(4, version);
        const json origin = origins.is_object() ? origins.value(field, json()) : json();
        origin.is_string() ? written.bind(5, origin.get<std::string>()) : written.bindNull(5);
        const json older = replaces.is_object() ? replaces.value(field, json()) : json();
        older.is_string() ? written.bind(6, older.get<std::string>()) : written.bindNull(6);
        written.run();
    }
}

bool UserDatabase::apply(json& op, std::int64_t version, const std::string& change) {
    const std::string kind = op["op"];
    const std::string className = op["class"];
    const std::string pk = op["pk"];

    if (kind == "create" || kind == "set") {
        const bool exists = objectExists(className, pk);
        if (kind == "set" && !exists)
            return false;
        auto& tombstone = db_.cached("SELECT 1 FROM tombstones WHERE class = ? AND pk = ?");
        if (kind == "create" && tombstone.bind(1, className).bind(2, pk).hasRow())
            return false;
        // A record is made once: what the server holds of it was written after its creation, so
        // a create sent again (by a copy put back that never had its answer) writes nothing.
        if (kind == "create" && exists && !op.contains("as_of"))
            return false;
        // A recovery's values are as old as the history it read (its "as_of"): a field written
        // since, by a machine that never saw them, keeps that newer write. Applying its create
        // to a record made meanwhile would otherwise put the older values back.
        if (const auto base = op.find("as_of"); base != op.end()) {
            const std::int64_t readUpTo = base->get<std::int64_t>();
            op.erase(base);
            if (exists) {
                op["fields"] = unwrittenSince(className, pk, op["fields"], readUpTo,
                                              op.value("replaces", json()));
                op["op"] = "set";
            }
        }
        if (exists) {
            // A change whose value for a field the server's is known to replace (a copy put back
            // sends a change again that the server lost, after others brought a newer value
            // back): it writes nothing there.
            op["fields"] = notReplaced(className, pk, op["fields"], change);
            if (op["fields"].empty())
                return false;
        }
        for (const char* named : {"origins", "replaces"})
            if (const auto per = op.find(named); per != op.end()) {
                json kept = json::object();
                for (const auto& [field, value] : per->items())
                    if (op["fields"].contains(field))
                        kept[field] = value;
                *per = std::move(kept);
            }
        mergeFields(className, pk, op["fields"], !exists, version, op.value("origins", json()),
                    op.value("replaces", json()));
        return true;
    }
    if (kind == "delete") {
        db_.cached("INSERT OR IGNORE INTO tombstones(class, pk) VALUES(?, ?)")
            .bind(1, className)
            .bind(2, pk)
            .run();
        // A deletion of a record this history never held (it was made after the copy this
        // server went back to) is kept when it is new: machines that still hold the record
        // delete it when they read it.
        if (!objectExists(className, pk))
            return sqlite3_changes(db_.handle()) > 0;
        db_.cached("DELETE FROM objects WHERE class = ? AND pk = ?")
            .bind(1, className)
            .bind(2, pk)
            .run();
        db_.cached("DELETE FROM list_items WHERE owner_class = ? AND owner_pk = ?")
            .bind(1, className)
            .bind(2, pk)
            .run();
        db_.cached("DELETE FROM field_writes WHERE class = ? AND pk = ?")
            .bind(1, className)
            .bind(2, pk)
            .run();
        // Primary keys are unique across classes in practice (UUIDs); the
        // list rows name their target by key alone.
        db_.cached("DELETE FROM list_items WHERE target = ?").bind(1, pk).run();
        db_.cached("DELETE FROM list_writes WHERE (owner_class = ?1 AND owner_pk = ?2) OR "
                   "target = ?2")
            .bind(1, className)
            .bind(2, pk)
            .run();
        return true;
    }
    const std::string prop = op["prop"];
    const std::string target = op["target"];
    const auto listItem = [&](const std::string& sql) -> SqliteStatement& {
        return db_.cached(sql).bind(1, className).bind(2, pk).bind(3, prop).bind(4, target);
    };
    // The version that last placed or removed the entry, and whether that put back an entry a
    // recovering copy held; none for an entry this history never listed (or listed before the
    // versions were kept).
    std::optional<std::int64_t> lastWrite;
    bool putBack = false;
    auto& written = listItem("SELECT version, recovered FROM list_writes WHERE owner_class = ?1 "
                             "AND owner_pk = ?2 AND prop = ?3 AND target = ?4");
    if (written.step()) {
        lastWrite = written.integer(0);
        putBack = written.integer(1) != 0;
    }
    written.reset();
    // A recovery's entry is as old as the history it read: a machine that placed or removed the
    // entry after that did so without knowing it, and its change stands. An entry another
    // recovery put back is no such change: that copy never saw the entry go, and a removal this
    // copy saw is newer.
    const auto base = op.find("as_of");
    const bool recovery = base != op.end();
    if (recovery) {
        const std::int64_t readUpTo = base->get<std::int64_t>();
        op.erase(base);
        if (lastWrite && *lastWrite > readUpTo && !(kind == "list_remove" && putBack))
            return false;
    }
    const auto noteWrite = [&] {
        listItem("INSERT INTO list_writes(owner_class, owner_pk, prop, target, version, "
                 "recovered) VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(owner_class, owner_pk, "
                 "prop, target) DO UPDATE SET version = excluded.version, "
                 "recovered = excluded.recovered")
            .bind(5, version)
            .bind(6, std::int64_t(recovery && kind == "list_append"))
            .run();
        return true;
    };
    const std::string takeOut = "DELETE FROM list_items WHERE owner_class = ?1 AND owner_pk = ?2 "
                                "AND prop = ?3 AND target = ?4";
    auto& targetExists = db_.cached("SELECT 1 FROM objects WHERE pk = ?");
    if (kind == "list_remove") {
        listItem(takeOut).run();
        if (sqlite3_changes(db_.handle()) > 0)
            return noteWrite();
        // An entry this history never listed was placed and removed after the copy this server
        // went back to: the removal is kept, so that a machine that still holds the entry and
        // never saw it go does not put it back.
        return !lastWrite && objectExists(className, pk) && targetExists.bind(1, target).hasRow() &&
               noteWrite();
    }
    // list_append: to the end, moving the target there when it is listed already.
    if (!objectExists(className, pk) || !targetExists.bind(1, target).hasRow())
        return false;
    listItem(takeOut).run();
    listItem("INSERT INTO list_items(owner_class, owner_pk, prop, target, position) "
             "SELECT ?1, ?2, ?3, ?4, COALESCE(MAX(position), 0) + 1 FROM list_items "
             "WHERE owner_class = ?1 AND owner_pk = ?2 AND prop = ?3")
        .run();
    return noteWrite();
}

json UserDatabase::snapshot() {
    std::lock_guard lock(mutex_);
    json state = json::object();
    auto objects = db_.prepare("SELECT class, pk, fields FROM objects");
    while (objects.step())
        state[objects.text(0)][objects.text(1)] = json::parse(objects.text(2));
    auto lists = db_.prepare("SELECT owner_class, owner_pk, prop, target FROM list_items "
                             "ORDER BY owner_class, owner_pk, prop, position");
    while (lists.step()) {
        json& list = state[lists.text(0)][lists.text(1)][lists.text(2)];
        if (!list.is_array())
            list = json::array();
        list.push_back(lists.text(3));
    }
    return state;
}

} // namespace syncserver
