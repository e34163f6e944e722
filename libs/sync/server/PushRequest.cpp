/*
 * Turns a push body into a PushRequest, checking everything first. parseRequestBody limits
 * nesting, member and isInt64 check types, and each changeset's ops go through instructionsError,
 * which calls schemaError on each instruction. Any failure returns a sentence instead of a partial
 * request.
 */
#include "PushRequest.h"

#include "JsonBody.h"
#include "ServedSchema.h"

namespace syncserver {

namespace {

using nlohmann::json;

bool isClientIdValue(const json* value) {
    return value && value->is_string() && isClientId(value->get_ref<const std::string&>());
}

} // namespace

std::string instructionsError(const json& ops) {
    if (!ops.is_array())
        return "\"ops\" must be an array";
    // Instructions are numbered from 1 in messages, so the third element is reported as
    // "instruction 3".
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (auto error = schemaError(ops[i]); !error.empty())
            return "instruction " + std::to_string(i + 1) + ": " + error;
    }
    return {};
}

std::variant<PushRequest, std::string> parsePushRequest(std::string_view body) {
    std::optional<json> parsed = parseRequestBody(body);
    if (!parsed || !parsed->is_object())
        return std::string("the body is not a JSON object of the push's shape");
    const json& root = *parsed;
    const json* client = member(root, "client");
    if (!isClientIdValue(client))
        return std::string("\"client\" must be 1 to 64 letters, digits, '-' or '_'");
    const json* changesets = member(root, "changesets");
    if (!changesets || !changesets->is_array())
        return std::string("\"changesets\" must be an array");

    PushRequest request;
    request.client = client->get<std::string>();
    request.changesets.reserve(changesets->size());
    for (const auto& changeset : *changesets) {
        if (!changeset.is_object())
            return std::string("a changeset must be an object");
        const json* seq = member(changeset, "seq");
        if (!seq || !isInt64(*seq))
            return std::string("\"seq\" must be a positive integer");
        const auto number = seq->get<std::int64_t>();
        // Only the first seq is free, as long as it is positive; after 7 the next must be 8, so
        // gaps, repeats and backward steps are all refused.
        if (number <= 0 ||
            (!request.changesets.empty() && number != request.changesets.back().seq + 1))
            return std::string("\"seq\" must be positive and follow on by one within a push");
        const json* ops = member(changeset, "ops");
        if (!ops)
            return std::string("a changeset needs \"ops\"");
        if (auto error = instructionsError(*ops); !error.empty())
            return "changeset " + std::to_string(number) + ", " + error;
        PushedChangeset pushed{number, *ops, {}};
        if (const json* origin = member(changeset, "origin")) {
            const json* originSeq = origin->is_object() ? member(*origin, "seq") : nullptr;
            // origin is optional, but once present it needs an object with a valid client id and a
            // positive integer seq.
            if (!origin->is_object() || !isClientIdValue(member(*origin, "client")) || !originSeq ||
                !isInt64(*originSeq) || originSeq->get<std::int64_t>() <= 0)
                return "changeset " + std::to_string(number) +
                       ": \"origin\" must be {\"client\": an id, \"seq\": a positive integer}";
            // client was validated just above, so reading it through operator[] on the const
            // object finds an existing member.
            pushed.origin.emplace((*origin)["client"].get<std::string>(),
                                  originSeq->get<std::int64_t>());
        }
        // reused stays false unless the changeset states it as a JSON boolean.
        if (const json* reused = member(changeset, "reused")) {
            if (!reused->is_boolean())
                return "changeset " + std::to_string(number) + ": \"reused\" must be true or false";
            pushed.reused = reused->get<bool>();
        }
        request.changesets.push_back(std::move(pushed));
    }
    return request;
}

} // namespace syncserver
