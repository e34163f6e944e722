#pragma once

#include <store/Changeset.h>

#include <nlohmann/json.hpp>

#include <deque>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace syncclient {

// Local changesets that the server has not acknowledged yet will reach the
// server after anything the client pulls now, so in server order they win.
// Applying a pulled instruction that they override would show the older
// value until their own echo comes back; this filter leaves such parts out:
// fields that a pending changeset sets, and instructions on records that a
// pending changeset deletes. A recovery's field write (one naming "as_of")
// overrides only changesets up to that version (and values sent again from
// the writes it names as older, "replaces"): the server keeps later ones;
// none hides a value that names it among the writes it replaces (which the
// server keeps over it);
// a plain create overrides nothing (the server writes it only on a record it
// does not hold).
class PendingChangeFilter {
public:
    // `client`: the id the pending changesets go up under.
    explicit PendingChangeFilter(const std::deque<store::Changeset>& pending,
                                 const std::string& client = {});

    // `ops`, of the server's changeset `version`, without what a pending changeset with a seq
    // above `after` overrides.
    // The fields left out are added to `hidden` (given): {"op": "superseded", "class", "pk",
    // "origins": {field: the write it came from ("origins"), else `by`}} for each instruction.
    nlohmann::json filter(const nlohmann::json& ops, qint64 after, qint64 version,
                          nlohmann::json* hidden = nullptr,
                          const nlohmann::json& by = nlohmann::json()) const;
    // Whether `change` ("<client id>:<seq>" as first made) is one of the pending changesets.
    bool isPending(const std::string& change) const { return changes_.count(change) > 0; }
    // A pulled changeset of `version` sent `change`'s values again, naming it as the write they
    // came from: the server takes the change as that old, so its field writes override
    // changesets up to that version only (the first version that named it counts).
    void sentAgainAt(const std::string& change, qint64 version);
    // The newest pending seq, or `fallback` when nothing is pending.
    qint64 headSeq(qint64 fallback) const { return pending_ ? head_ : fallback; }

private:
    using RecordKey = std::pair<std::string, std::string>; // class, pk
    bool deletedAfter(const RecordKey& record, qint64 after) const;
    bool pkDeletedAfter(const std::string& pk, qint64 after) const;

    bool pending_ = false;
    qint64 head_ = 0;
    // The pending seqs that set each field, with the server version each overrides up to and,
    // for a recovery's, the writes it is newer than whenever they come again ("replaces").
    struct FieldWrite {
        qint64 seq;
        qint64 upTo;
        std::string replaces; // "<origin> <origin> ..."
        std::string change;   // "<client id>:<seq>" as first made
    };
    std::map<std::tuple<std::string, std::string, std::string>, std::vector<FieldWrite>> fieldSeqs_;
    std::set<std::string> changes_; // "<client id>:<seq>" of each, as first made
    // The newest pending seq that touches each record or key.
    std::map<RecordKey, qint64> deleteSeq_;
    std::map<std::string, qint64> deletedPkSeq_;
};

} // namespace syncclient
