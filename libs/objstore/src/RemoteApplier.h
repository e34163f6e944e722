#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>

namespace store::detail {

class RealmCore;

// Applies sync instructions (the changeset format of Changeset.h) and sync metadata in one
// write transaction that records nothing for upload (unless `record`: then what they changed is
// one local changeset). See Realm::applyRemote for the rules.
bool applyRemoteChanges(RealmCore& core, const nlohmann::json& ops,
                        const std::map<std::string, std::string>& metaUpdates, bool record = false);

} // namespace store::detail
