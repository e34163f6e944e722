#include "ServerState.h"

#include <algorithm>

namespace syncclient {

using nlohmann::json;

namespace {

std::string text(const json& op, const char* key) {
    const auto found = op.find(key);
    if (found == op.end())
        return {};
    return found->is_string() ? found->get<std::string>() : found->dump();
}

} // namespace

void ServerState::apply(const json& ops, qint64 version) {
    if (!ops.is_array())
        return;
    for (const json& op : ops) {
        if (!op.is_object())
            continue;
        const std::string kind = text(op, "op");
        const Key key{text(op, "class"), text(op, "pk")};
        if (kind == "create" || kind == "set") {
            if (deleted_.count(key) || (kind == "set" && !records_.count(key)))
                continue;
            Record& record = records_[key];
            const json fields = op.value("fields", json::object());
            for (const auto& [field, value] : fields.items()) {
                record.fields[field] = value;
                record.written[field] = version;
            }
        } else if (kind == "delete") {
            records_.erase(key);
            deleted_.insert(key);
            for (auto& [owner, record] : records_)
                for (auto& [prop, items] : record.lists)
                    std::erase(items, key.second);
        } else if (kind == "list_append" || kind == "list_remove") {
            const auto owner = records_.find(key);
            if (owner == records_.end())
                continue;
            std::vector<std::string>& items = owner->second.lists[text(op, "prop")];
            const std::string target = text(op, "target");
            std::erase(items, target);
            if (kind == "list_append")
                items.push_back(target);
        }
    }
}

json ServerState::missingFrom(const json& local, qint64 seenUpTo) const {
    json fieldOps = json::array();
    json listOps = json::array();
    for (const auto& [className, records] : local.items()) {
        for (const auto& [pk, record] : records.items()) {
            const Key key{className, pk};
            if (deleted_.count(key))
                continue;
            const auto found = records_.find(key);
            json fields = json::object();
            for (const auto& [field, value] : record.items()) {
                if (value.is_array()) {
                    const std::vector<std::string>* held = nullptr;
                    if (found != records_.end()) {
                        const auto list = found->second.lists.find(field);
                        if (list != found->second.lists.end())
                            held = &list->second;
                    }
                    for (const json& target : value) {
                        const std::string item = target.get<std::string>();
                        if (held && std::find(held->begin(), held->end(), item) != held->end())
                            continue;
                        listOps.push_back({{"op", "list_append"},
                                           {"class", className},
                                           {"pk", pk},
                                           {"prop", field},
                                           {"target", item}});
                    }
                    continue;
                }
                if (found == records_.end()) {
                    fields[field] = value;
                    continue;
                }
                const auto server = found->second.fields.find(field);
                if (server != found->second.fields.end() && *server == value)
                    continue;
                const auto written = found->second.written.find(field);
                if (written != found->second.written.end() && written->second > seenUpTo)
                    continue; // the server's write is one this client never saw: it stands
                fields[field] = value;
            }
            if (found == records_.end())
                fieldOps.push_back(
                    {{"op", "create"}, {"class", className}, {"pk", pk}, {"fields", fields}});
            else if (!fields.empty())
                fieldOps.push_back(
                    {{"op", "set"}, {"class", className}, {"pk", pk}, {"fields", fields}});
        }
    }
    for (json& op : listOps)
        fieldOps.push_back(std::move(op));
    return fieldOps;
}

} // namespace syncclient
