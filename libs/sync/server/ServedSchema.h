#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace syncserver {

// The classes the served database holds, as every client stores them: the
// server refuses any instruction a client could not apply.
//   ClientItem: id (key), name, index, tasks (list of TaskItem)
//   TaskItem:   id (key), title, index, done, memo, deadLine (optional date),
//               workSpaceUrl
// The one database name clients open, under "/realms/<owner>/".
inline constexpr std::string_view servedDatabaseName = "ZiZov";

// Why `op` cannot be applied by a client of this schema; empty when it can.
std::string schemaError(const nlohmann::json& op);

} // namespace syncserver
