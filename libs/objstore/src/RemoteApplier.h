#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace store::detail {

class RealmCore;

// Applies sync instructions (the changeset format of Changeset.h) and sync metadata in one
// write transaction that records nothing for upload (unless `record`: then what they changed is
// one local changeset). See Realm::applyRemote for the rules. With `refused`, an instruction
// refused before it wrote anything is left out and described there instead of failing the call.
bool applyRemoteChanges(RealmCore& core, const nlohmann::json& ops,
                        const std::map<std::string, std::string>& metaUpdates, bool record = false,
                        std::vector<QString>* refused = nullptr);

} // namespace store::detail
