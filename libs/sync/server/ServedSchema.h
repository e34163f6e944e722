#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace syncserver {

// The classes the served database holds, as every client stores them: the
// server refuses any instruction a client could not apply. By default the
// program's own:
//   ClientItem: id (key), name, index, tasks (list of TaskItem)
//   TaskItem:   id (key), title, index, done, memo, deadLine (optional date),
//               workSpaceUrl
// The one database name clients open, under "/realms/<owner>/".
inline constexpr std::string_view servedDatabaseName = "ZiZov";

// Serves the classes of a JSON file instead of the program's own:
//   {"classes": [{"name": "...", "fields": {"id": "key", "title": "string", ...},
//                 "list": {"name": "...", "target": "..."}}]}
// with the field types key, string, int, bool and optional_date. Called once, before serving;
// returns what is wrong with the file, empty when it was taken.
std::string loadServedSchema(const std::string& path);

// The classes being served, in the form of the schema file above: what a test compares with
// the record classes of the program (or its own), so the two cannot drift apart unnoticed.
nlohmann::json servedSchemaDocument();

// Why `op` cannot be applied by a client of this schema; empty when it can.
std::string schemaError(const nlohmann::json& op);

} // namespace syncserver
