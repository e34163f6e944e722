/*
 * Keeps incoming server ops from overwriting local changes that are still pending. The constructor
 * indexes the pending changesets: deletions by record and by primary key, and each field write
 * with its seq, the version up to which it hides server values, the origin it replaced, and the
 * change it was first made as. sentAgainAt narrows that version for a change that is sent again.
 * filter then drops or trims server ops and can report the fields it hid.
 */
#include "PendingChangeFilter.h"

#include "SyncProtocol.h"

#include <algorithm>
#include <limits>

namespace syncclient {

using nlohmann::json;

namespace {

// Returns empty when the key is missing or the value is not a string.
std::string text(const json& op, const char* key) {
    const auto& value = op.value(key, json());
    return value.is_string() ? value.get<std::string>() : std::string();
}

} // namespace

PendingChangeFilter::PendingChangeFilter(const std::deque<store::Changeset>& pending,
                                         const std::string& client) {
    for (const store::Changeset& changeset : pending) {
        pending_ = true;
        head_ = std::max(head_, changeset.seq);
        // change names the pending changeset by the id and seq it was first made as; filter
        // compares incoming origins against this form.
        const auto [firstClient, firstSeq] = changeset.firstMadeAs(client);
        const std::string change = store::originText(firstClient, firstSeq);
        changes_.insert(change);
        for (const json& op : changeset.ops) {
            const std::string kind = text(op, "op");
            const RecordKey record{text(op, "class"), text(op, "pk")};
            if (kind == "delete") {
                // The last pending delete of a record wins. deletedPkSeq_ ignores the class, so a
                // matching pk of any class counts.
                deleteSeq_[record] = changeset.seq;
                deletedPkSeq_[record.second] = changeset.seq;
            } else if ((kind == "set" || kind == "create") && op.contains("fields") &&
                       op["fields"].is_object()) {
                // A plain create writes nothing on a record the server holds already: it hides
                // nothing the server sends of that record.
                const qint64 upTo = op.value(
                    "as_of", kind == "create" ? qint64(0) : std::numeric_limits<qint64>::max());
                // as_of bounds the server versions this write hides. Without it a set hides every
                // version and a create none, which leaves only the origin test in filter.
                const json replaces = op.value("replaces", json::object());
                for (const auto& [field, value] : op["fields"].items()) {
                    const json older =
                        replaces.is_object() ? replaces.value(field, json()) : json();
                    FieldWrite write{changeset.seq, upTo,
                                     older.is_string() ? older.get<std::string>() : std::string(),
                                     change};
                    fieldSeqs_[{record.first, record.second, field}].push_back(std::move(write));
                }
            }
        }
    }
}

// Only ever lowers upTo, so the tightest version among repeated sends stays.
void PendingChangeFilter::sentAgainAt(const std::string& change, qint64 version) {
    for (auto& [field, writes] : fieldSeqs_)
        for (FieldWrite& write : writes)
            if (write.change == change)
                write.upTo = std::min(write.upTo, version);
}

bool PendingChangeFilter::deletedAfter(const RecordKey& record, qint64 after) const {
    auto it = deleteSeq_.find(record);
    return it != deleteSeq_.end() && it->second > after;
}

bool PendingChangeFilter::pkDeletedAfter(const std::string& pk, qint64 after) const {
    auto it = deletedPkSeq_.find(pk);
    return it != deletedPkSeq_.end() && it->second > after;
}

json PendingChangeFilter::filter(const json& ops, qint64 after, qint64 version, json* hidden,
                                 const json& by) const {
    // Returns ops unchanged when nothing is pending, every pending changeset is at or below after,
    // or ops is not an array.
    if (!pending_ || head_ <= after || !ops.is_array())
        return ops;
    json kept = json::array();
    for (const json& op : ops) {
        const std::string kind = text(op, "op");
        const RecordKey record{text(op, "class"), text(op, "pk")};
        // Deletes always pass. Other ops on a record deleted locally after `after` are dropped,
        // and list ops are dropped too when their target pk was deleted.
        if (kind == "delete") {
            kept.push_back(op);
            continue;
        }
        if (deletedAfter(record, after))
            continue;
        if (kind == "list_append" || kind == "list_remove") {
            if (!pkDeletedAfter(text(op, "target"), after))
                kept.push_back(op);
            continue;
        }
        if (!op.contains("fields") || !op["fields"].is_object()) {
            kept.push_back(op); // not ours to judge: the store refuses it whole
            continue;
        }
        json trimmed = op;
        json& fields = trimmed["fields"];
        json left = json::object();
        const json origins = op.value("origins", json::object());
        const json replaces = op.value("replaces", json::object());
        for (auto it = fields.begin(); it != fields.end();) {
            const auto seqs = fieldSeqs_.find({record.first, record.second, it.key()});
            const json origin = origins.is_object() ? origins.value(it.key(), json()) : json();
            const json older = replaces.is_object() ? replaces.value(it.key(), json()) : json();
            // A field is hidden when a pending write to it is newer than after, the incoming op
            // does not replace that write, and either version is within the write's upTo or the
            // incoming origin is the one the write replaced. For example, a pending set at seq 5
            // with no as_of hides that field whenever after is below 5.
            if (seqs != fieldSeqs_.end() &&
                std::any_of(seqs->second.begin(), seqs->second.end(), [&](const FieldWrite& write) {
                    const bool newerThanIt =
                        older.is_string() &&
                        syncprotocol::namesOrigin(older.get<std::string>(), write.change);
                    return write.seq > after && !newerThanIt &&
                           (version <= write.upTo ||
                            (origin.is_string() &&
                             syncprotocol::namesOrigin(write.replaces, origin.get<std::string>())));
                })) {
                // Hidden fields are reported with the incoming origin, or with `by` when the op
                // names none.
                left[it.key()] = origin.is_string() ? origin : by;
                it = fields.erase(it);
            } else {
                ++it;
            }
        }
        if (hidden && !left.empty())
            hidden->push_back({{"op", "superseded"},
                               {"class", record.first},
                               {"pk", op["pk"]},
                               {"origins", std::move(left)}});
        // A create is kept even with no fields left; any other op is kept only while it still
        // writes a field.
        if (kind == "create" || !fields.empty())
            kept.push_back(std::move(trimmed));
    }
    return kept;
}

} // namespace syncclient
