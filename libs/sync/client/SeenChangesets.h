#pragma once

#include <QtGlobal>

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace syncclient {

// Which changesets of the server's history a local copy's records reflect, kept with the records
// in the same transaction: per client id the highest seq applied (a client's changesets come in
// seq order), and the changeset at the version reached, by which a history replaced under the
// same version numbers (a server restored from an earlier copy) is told apart. A copy synced
// before this was kept counts everything up to the version it had then reached.
class SeenChangesets {
public:
    // Read from its stored text; none stored (or unreadable): nothing kept yet, and the changesets
    // up to `reached` count as applied.
    static SeenChangesets read(const std::optional<std::string>& stored, qint64 reached);
    std::string text() const;

    // A changeset was applied; it is the one at the version reached now.
    void note(const std::string& client, qint64 seq);
    // The local copy restarts its download from version 0, which brings every changeset of the
    // server's history again: those counted by client and seq stay counted.
    void restart();

    // Whether the changeset `seq` of `client` was applied (after a download from version 0: whether
    // the server's history holds it, whatever id the client now has).
    bool covers(const std::string& client, qint64 seq) const;
    // Every changeset up to this version of the history this copy saw counts as applied.
    qint64 allAppliedUpTo() const { return before_; }
    // Per client id, the highest seq applied.
    const std::map<std::string, qint64>& clients() const { return clients_; }
    // The client and seq of the changeset at the version reached, when known.
    const std::optional<std::pair<std::string, qint64>>& atVersionReached() const { return at_; }

private:
    std::map<std::string, qint64> clients_;
    std::optional<std::pair<std::string, qint64>> at_;
    qint64 before_ = 0; // every changeset up to this version counts as applied
};

} // namespace syncclient
