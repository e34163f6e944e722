#include "ServerState.h"

#include <store/Changeset.h>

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

json listOp(const char* kind, const std::string& className, const std::string& pk,
            const std::string& prop, const std::string& target) {
    return {{"op", kind}, {"class", className}, {"pk", pk}, {"prop", prop}, {"target", target}};
}

} // namespace

namespace {

// A create or set is stored without "as_of", and as a set of the fields the server let through
// when the record exists by then (those nobody wrote since, or whose value there is not known to
// be newer than it).
bool isStoredFormOfOp(const json& stored, const json& sent) {
    if (stored == sent)
        return true;
    if (!sent.is_object() || !stored.is_object())
        return false;
    json unconditional = sent;
    unconditional.erase("as_of");
    if (stored == unconditional)
        return true;
    const json& fields = stored.value("fields", json());
    const json& sentFields = sent.value("fields", json());
    if (text(stored, "op") != "set" || text(stored, "class") != text(sent, "class") ||
        text(stored, "pk") != text(sent, "pk") || !fields.is_object() || !sentFields.is_object())
        return false;
    for (const auto& [field, value] : fields.items()) {
        const auto found = sentFields.find(field);
        if (found == sentFields.end() || *found != value)
            return false;
    }
    return true;
}

} // namespace

std::optional<std::pair<std::string, qint64>> changesetOrigin(const json& changeset) {
    const json first = changeset.value("origin", json());
    if (!first.is_object() || !first.value("client", json()).is_string() ||
        !first.value("seq", json()).is_number_integer())
        return std::nullopt;
    return std::pair{first["client"].get<std::string>(), first["seq"].get<qint64>()};
}

bool isStoredFormOf(const json& stored, const json& sent) {
    if (!stored.is_array() || !sent.is_array())
        return false;
    return std::all_of(stored.begin(), stored.end(), [&](const json& op) {
        return std::any_of(sent.begin(), sent.end(),
                           [&](const json& mine) { return isStoredFormOfOp(op, mine); });
    });
}

ServerState::ServerState(std::set<std::string> keepOpsOf) : keepOpsOf_(std::move(keepOpsOf)) {}

void ServerState::apply(const json& changeset) {
    if (!changeset.is_object())
        return;
    const json& ops = changeset.value("ops", json());
    if (!ops.is_array())
        return;
    Origin origin{changeset.value("client", std::string()), changeset.value("seq", qint64(0)),
                  changeset.value("version", qint64(0))};
    if (keepOpsOf_.count(origin.client))
        kept_[{origin.client, origin.seq}] = ops;
    // A change sent again under another id goes by the id and seq it was first made under: the
    // copy that made it, and any that went back to an earlier state of it, know it by those.
    if (const auto first = changesetOrigin(changeset)) {
        kept_[*first] = ops;
        origin.client = first->first;
        origin.seq = first->second;
    }
    for (const json& op : ops) {
        if (!op.is_object())
            continue;
        const std::string kind = text(op, "op");
        const Key key{text(op, "class"), text(op, "pk")};
        if (kind == "create" || kind == "set") {
            if (deleted_.count(key) || (kind == "set" && !records_.count(key)))
                continue;
            const auto [found, made] = records_.try_emplace(key);
            Record& record = found->second;
            if (made)
                record.created = origin;
            const json fields = op.value("fields", json::object());
            const json origins = op.value("origins", json::object());
            for (const auto& [field, value] : fields.items()) {
                record.fields[field] = value;
                record.written[field] = origin;
                // A value sent again (by a recovery) is the write it first came from.
                if (const auto first = store::parseOrigin(
                        origins.is_object() ? origins.value(field, json()) : json())) {
                    record.written[field] = {first->first, first->second, origin.version};
                    if (keepOpsOf_.count(first->first))
                        valuesFrom_[*first].push_back({key, field, value});
                }
            }
        } else if (kind == "delete") {
            records_.erase(key);
            deleted_.insert(key);
            for (auto& [owner, record] : records_)
                for (auto& [prop, items] : record.lists)
                    std::erase_if(items,
                                  [&](const auto& item) { return item.first == key.second; });
        } else if (kind == "list_append" || kind == "list_remove") {
            const auto owner = records_.find(key);
            if (owner == records_.end())
                continue;
            const std::string prop = text(op, "prop");
            const std::string target = text(op, "target");
            auto& items = owner->second.lists[prop];
            std::erase_if(items, [&](const auto& item) { return item.first == target; });
            auto& removed = owner->second.removed[prop];
            if (kind == "list_append") {
                items.emplace_back(target, origin);
                removed.erase(target);
            } else {
                removed[target] = origin;
            }
        }
    }
}

bool ServerState::holds(const std::string& client, qint64 seq, const json& ops) const {
    const auto found = kept_.find({client, seq});
    return found != kept_.end() && isStoredFormOf(found->second, ops);
}

bool ServerState::numberTakenByAnother(const std::string& client, qint64 seq,
                                       const json& ops) const {
    if (const auto found = kept_.find({client, seq});
        found != kept_.end() && !isStoredFormOf(found->second, ops))
        return true;
    const auto values = valuesFrom_.find({client, seq});
    if (values == valuesFrom_.end() || !ops.is_array())
        return false;
    return std::any_of(values->second.begin(), values->second.end(), [&](const auto& sent) {
        return std::none_of(ops.begin(), ops.end(), [&](const json& op) {
            if (!op.is_object() || Key{text(op, "class"), text(op, "pk")} != sent.record)
                return false;
            const auto fields = op.find("fields");
            if (fields == op.end() || !fields->is_object())
                return false;
            const auto written = fields->find(sent.field);
            return written != fields->end() && *written == sent.value;
        });
    });
}

bool ServerState::Record::listsItem(const std::string& prop, const std::string& item) const {
    const auto list = lists.find(prop);
    return list != lists.end() &&
           std::any_of(list->second.begin(), list->second.end(),
                       [&](const auto& entry) { return entry.first == item; });
}

json ServerState::missingFrom(const json& local, const json& removedHere, const json& origins,
                              const json& replaced, const Seen& seen) const {
    const json deleted = removedHere.value("records", json::object());
    const json entries = removedHere.value("entries", json::object());
    json fieldOps = json::array();
    json appends = json::array();
    json removals = json::array();
    for (const auto& [className, records] : local.items()) {
        for (const auto& [pk, record] : records.items()) {
            const Key key{className, pk};
            if (deleted_.count(key))
                continue;
            const auto found = records_.find(key);
            const json ownOrigins =
                origins.value(className, json::object()).value(pk, json::object());
            json fields = json::object();
            json sentOrigins = json::object();
            json sentReplaces = json::object();
            const json lostHere =
                replaced.value(className, json::object()).value(pk, json::object());
            const auto send = [&](const std::string& field, const json& value) {
                fields[field] = value;
                if (const json first = ownOrigins.value(field, json()); first.is_string())
                    sentOrigins[field] = first;
                // The writes this value is newer than, so that the server keeps it over one of
                // them sent again meanwhile by another recovery.
                std::string older;
                for (const json& origin : lostHere.value(field, json::array()))
                    if (origin.is_string())
                        older += (older.empty() ? "" : " ") + origin.get<std::string>();
                if (!older.empty())
                    sentReplaces[field] = older;
            };
            for (const auto& [field, value] : record.items()) {
                if (value.is_array()) {
                    for (const json& target : value) {
                        const std::string item = target.get<std::string>();
                        if (found != records_.end()) {
                            const Record& held = found->second;
                            if (held.listsItem(field, item))
                                continue;
                            // A removal this copy never saw stands.
                            if (const auto removed = held.removed.find(field);
                                removed != held.removed.end()) {
                                const auto removal = removed->second.find(item);
                                if (removal != removed->second.end() && !seen(removal->second))
                                    continue;
                            }
                        }
                        appends.push_back(listOp("list_append", className, pk, field, item));
                    }
                    continue;
                }
                if (found == records_.end()) {
                    send(field, value);
                    continue;
                }
                const auto server = found->second.fields.find(field);
                const bool same = server != found->second.fields.end() && *server == value;
                const auto written = found->second.written.find(field);
                if (written == found->second.written.end()) {
                    if (same)
                        continue;
                } else {
                    // The server holds the write this copy's value came from, a later one of the
                    // client that made it (whatever this copy saw under that client's numbers,
                    // which a copy that went back gives again), or one this copy never saw: it
                    // stands.
                    const Origin& by = written->second;
                    const auto mine = store::parseOrigin(ownOrigins.value(field, json()));
                    // Where this copy knows the write its value came from, its value is newer
                    // than a write of the same client only by its number, and than another's only
                    // when the field held it here and lost it (or a pending change hid it): a
                    // numbering this copy saw does not tell, as a copy that went back gives
                    // numbers again. Values of old files go by the numbers.
                    const json lost = lostHere.value(field, json::array());
                    const bool newerHere =
                        !mine ? seen(by)
                        : mine->first == by.client
                            ? mine->second > by.seq
                            : std::find(lost.begin(), lost.end(),
                                        json(store::originText(by.client, by.seq))) != lost.end();
                    if (!newerHere)
                        continue;
                    // The same value from an older write than this copy's: it goes up all the
                    // same, so that the server holds it as the newer write (which a machine
                    // holding a value between the two must not replace).
                    if (same && !mine)
                        continue;
                }
                send(field, value);
            }
            json op{{"op", found == records_.end() ? "create" : "set"},
                    {"class", className},
                    {"pk", pk},
                    {"fields", fields}};
            // The values go up under a new id, but they are the writes they came from: a machine
            // that saw those writes replaced takes them for older than its own.
            if (!sentOrigins.empty())
                op["origins"] = sentOrigins;
            if (!sentReplaces.empty())
                op["replaces"] = sentReplaces;
            if (found == records_.end() || !fields.empty())
                fieldOps.push_back(std::move(op));
        }
    }
    // Records and list entries go again by what this copy knows: those it held and saw removed,
    // here or by a change it received (an entry, which can come back, only where this copy saw
    // the change that placed it: a copy that went back to an earlier state may know of a removal
    // older than the entry). What it never held is no one's to remove, however the
    // numbers of the changeset that made it compare with those this copy saw (a copy that went back
    // to an earlier state gives its numbers again to other changes).
    const auto knownDeleted = [&](const Key& key) {
        const auto ofClass = deleted.find(key.first);
        return ofClass != deleted.end() && ofClass->is_array() &&
               std::find(ofClass->begin(), ofClass->end(), key.second) != ofClass->end();
    };
    json deletions = json::array();
    const auto deletion = [](const Key& key) {
        return json{{"op", "delete"}, {"class", key.first}, {"pk", key.second}};
    };
    for (const auto& [key, record] : records_) {
        const auto ofClass = local.find(key.first);
        const json* held = nullptr;
        if (ofClass != local.end() && ofClass->is_object()) {
            const auto found = ofClass->find(key.second);
            if (found != ofClass->end())
                held = &*found;
        }
        if (!held) {
            if (knownDeleted(key))
                deletions.push_back(deletion(key));
            continue;
        }
        for (const auto& [prop, items] : record.lists) {
            const json list = held->value(prop, json::array());
            const json known = entries.value(key.first, json::object())
                                   .value(key.second, json::object())
                                   .value(prop, json::array());
            for (const auto& [item, placed] : items)
                if (std::find(list.begin(), list.end(), item) == list.end() &&
                    std::find(known.begin(), known.end(), item) != known.end() && seen(placed))
                    removals.push_back(listOp("list_remove", key.first, key.second, prop, item));
        }
    }
    // A removal the server lost (of an entry placed after the copy it went back to, which its
    // history never listed) is made again, so that the server refuses the entry from a machine
    // that still holds it and never saw it go.
    std::set<std::string> heldHere;
    for (const auto& [className, records] : local.items())
        for (const auto& [pk, record] : records.items())
            heldHere.insert(pk);
    std::set<std::string> deletedThere;
    for (const auto& [className, pk] : deleted_)
        deletedThere.insert(pk);
    for (const auto& [className, owners] : entries.items()) {
        const json& records = local.value(className, json::object());
        for (const auto& [pk, lists] : owners.items()) {
            if (!records.contains(pk) || deleted_.count({className, pk}) || !lists.is_object())
                continue;
            const auto found = records_.find({className, pk});
            for (const auto& [prop, targets] : lists.items()) {
                if (!targets.is_array())
                    continue;
                for (const json& target : targets) {
                    const std::string item = target.is_string() ? target.get<std::string>() : "";
                    if (!heldHere.count(item) || deletedThere.count(item))
                        continue;
                    if (found != records_.end()) {
                        const Record& held = found->second;
                        const auto removed = held.removed.find(prop);
                        if (held.listsItem(prop, item) ||
                            (removed != held.removed.end() && removed->second.count(item)))
                            continue;
                    }
                    removals.push_back(listOp("list_remove", className, pk, prop, item));
                }
            }
        }
    }
    // A deletion the server lost (of a record made after the copy it went back to) is made again,
    // so that the server refuses the record from a machine that still holds it.
    for (const auto& [className, pks] : deleted.items())
        if (pks.is_array())
            for (const json& pk : pks)
                if (const Key key{className, pk.get<std::string>()};
                    !records_.count(key) && !deleted_.count(key))
                    deletions.push_back(deletion(key));
    for (json* part : {&appends, &removals, &deletions})
        for (json& op : *part)
            fieldOps.push_back(std::move(op));
    return fieldOps;
}

} // namespace syncclient
