#pragma once

#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace syncclient {

// The server's records rebuilt from its history (the changesets as it stored them, in version
// order), with the version of each field's last write. A client whose history no longer agrees
// with the server's compares its own records with it to find what the server lacks.
class ServerState {
public:
    // Applies one stored changeset's instructions.
    void apply(const nlohmann::json& ops, qint64 version);

    // What `local` ({class: {pk: {field: value, list: [target, ...]}}}) holds that this state
    // lacks, as instructions for the server: records it never had (created with every field,
    // then their list items), fields that differ where the server's last write was at or before
    // `seenUpTo` (a version this client had seen, so its own value is the newer one), and list
    // items that the server's list lacks. Records the server deleted are left alone.
    nlohmann::json missingFrom(const nlohmann::json& local, qint64 seenUpTo) const;

private:
    using Key = std::pair<std::string, std::string>; // class, pk
    struct Record {
        nlohmann::json fields = nlohmann::json::object();
        std::map<std::string, qint64> written; // field -> version of its last write
        std::map<std::string, std::vector<std::string>> lists;
    };
    std::map<Key, Record> records_;
    std::set<Key> deleted_;
};

} // namespace syncclient
