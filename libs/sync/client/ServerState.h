#pragma once

#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace syncclient {

// Whether `stored`, the instructions the server keeps under a client's seq, is what the server
// makes of `sent`: it keeps what its rules let through of a changeset, a part of what was sent.
bool isStoredFormOf(const nlohmann::json& stored, const nlohmann::json& sent);

// The client id and seq a changeset of the server's history ({"client", "seq", "origin"?}) was
// first made under, when it came under others ("origin").
std::optional<std::pair<std::string, qint64>> changesetOrigin(const nlohmann::json& changeset);

// The server's records rebuilt from its history (the changesets as it stored them, in version
// order), with the changeset behind each record, field write, list entry and list removal. A
// client whose history no longer agrees with the server's compares its own records with it to
// find what the server lacks and what the server still holds that this client removed.
class ServerState {
public:
    // The changeset that made a write: its client, seq and version on the server.
    struct Origin {
        std::string client;
        qint64 seq = 0;
        qint64 version = 0;
    };
    // Whether the local copy's records reflect a changeset of the server's history.
    using Seen = std::function<bool(const Origin&)>;

    // The instructions of changesets of `keepOpsOf` (client ids) are kept for holds().
    explicit ServerState(std::set<std::string> keepOpsOf = {});

    // Applies one stored changeset ({"version", "client", "seq", "ops"}, as a page holds it).
    void apply(const nlohmann::json& changeset);

    // Whether the history holds the changeset `seq` of `client` (one of `keepOpsOf`, or the id
    // and seq a changeset sent again under another id was first made under) as the server's form
    // of `ops`: a pending changeset the server stored already, to upload never again, whatever
    // client id it now goes under.
    bool holds(const std::string& client, qint64 seq, const nlohmann::json& ops) const;

    // Whether the history knows the changeset `seq` of `client` (one of `keepOpsOf`), as a
    // changeset or as the write a value sent again came from, with other content than `ops`: a
    // copy that went back to an earlier state gave that number again, and it names two changes.
    bool numberTakenByAnother(const std::string& client, qint64 seq,
                              const nlohmann::json& ops) const;

    // What tells `local` ({class: {pk: {field: value, list: [target, ...]}}}) from this state, as
    // instructions for the server. Where the server's write is one `seen` says the local copy
    // reflects, the local copy changed it since, so its own state is sent: records the server
    // never had (created with every field, then their list entries), fields that differ and list
    // entries the server lacks. Removals go by `removed` (Realm::removals: the records and
    // list entries the local copy held and saw removed): records and entries (placed by a write
    // `seen` says it reflects) the server holds are removed again, and a deletion or an entry's
    // removal the server lost (its history never held the record or never listed the entry) is
    // made again. Writes the local copy never saw stand, and records the server deleted stay
    // deleted.
    // `origins` (Realm::fieldOrigins) names the write each local value came from: the server's
    // value stands where it is that write, and the values sent name theirs ("origins").
    // `replaced` (Realm::replacedOrigins) names the writes each local value is newer than.
    nlohmann::json missingFrom(const nlohmann::json& local, const nlohmann::json& removed,
                               const nlohmann::json& origins, const nlohmann::json& replaced,
                               const Seen& seen) const;

private:
    using Key = std::pair<std::string, std::string>; // class, pk
    struct Record {
        Origin created;
        nlohmann::json fields = nlohmann::json::object();
        std::map<std::string, Origin> written; // field -> its last write
        // list -> entries in order, each with the changeset that last placed it
        std::map<std::string, std::vector<std::pair<std::string, Origin>>> lists;
        std::map<std::string, std::map<std::string, Origin>> removed; // list -> entry -> removal

        // Whether the list `prop` holds `item`.
        bool listsItem(const std::string& prop, const std::string& item) const;
    };
    std::set<std::string> keepOpsOf_;
    std::map<std::pair<std::string, qint64>, nlohmann::json> kept_;
    // The values sent again that name a changeset of `keepOpsOf` as the write they came from.
    struct ValueSentAgain {
        Key record;
        std::string field;
        nlohmann::json value;
    };
    std::map<std::pair<std::string, qint64>, std::vector<ValueSentAgain>> valuesFrom_;
    std::map<Key, Record> records_;
    std::set<Key> deleted_;
};

} // namespace syncclient
