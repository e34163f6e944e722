#include "PushRequest.h"

#include <regex>

namespace syncserver {

namespace {

using nlohmann::json;

bool isName(const json& value) {
    static const std::regex pattern("[A-Za-z_][A-Za-z0-9_]{0,99}");
    return value.is_string() && std::regex_match(value.get_ref<const std::string&>(), pattern);
}

bool isKey(const json& value) {
    if (!value.is_string())
        return false;
    const auto& text = value.get_ref<const std::string&>();
    return !text.empty() && text.size() <= 200;
}

bool isClientId(const json& value) {
    static const std::regex pattern("[A-Za-z0-9_-]{1,64}");
    return value.is_string() && std::regex_match(value.get_ref<const std::string&>(), pattern);
}

std::string fieldsError(const json& fields) {
    if (!fields.is_object())
        return "\"fields\" must be an object";
    for (const auto& [name, value] : fields.items()) {
        if (!isName(name))
            return "field name \"" + name + "\" is not a valid name";
        if (value.is_object() || value.is_array())
            return "field \"" + name + "\" must hold a string, number, boolean or null";
    }
    return {};
}

std::string instructionError(const json& op) {
    if (!op.is_object())
        return "an instruction must be an object";
    const auto kind = op.value("op", json()).is_string() ? op["op"].get<std::string>() : "";
    if (!isName(op.value("class", json())))
        return "instruction without a valid \"class\"";
    if (!isKey(op.value("pk", json())))
        return "instruction without a valid \"pk\"";
    if (kind == "create" || kind == "set")
        return fieldsError(op.value("fields", json()));
    if (kind == "delete")
        return {};
    if (kind == "list_append" || kind == "list_remove") {
        if (!isName(op.value("prop", json())))
            return kind + " without a valid \"prop\"";
        if (!isKey(op.value("target", json())))
            return kind + " without a valid \"target\"";
        return {};
    }
    return "unknown instruction \"" + kind + "\"";
}

} // namespace

std::string instructionsError(const json& ops) {
    if (!ops.is_array())
        return "\"ops\" must be an array";
    for (const auto& op : ops) {
        if (auto error = instructionError(op); !error.empty())
            return error;
    }
    return {};
}

std::variant<PushRequest, std::string> parsePushRequest(const std::string& body) {
    json root = json::parse(body, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return std::string("the body is not a JSON object");
    if (!isClientId(root.value("client", json())))
        return std::string("\"client\" must be 1 to 64 letters, digits, '-' or '_'");
    const json& changesets = root.value("changesets", json());
    if (!changesets.is_array())
        return std::string("\"changesets\" must be an array");

    PushRequest request;
    request.client = root["client"].get<std::string>();
    std::int64_t previous = 0;
    for (const auto& changeset : changesets) {
        if (!changeset.is_object())
            return std::string("a changeset must be an object");
        const json& seq = changeset.value("seq", json());
        if (!seq.is_number_integer() || seq.get<std::int64_t>() <= previous)
            return std::string("\"seq\" must be a positive integer, increasing within a push");
        previous = seq.get<std::int64_t>();
        const json& ops = changeset.value("ops", json());
        if (auto error = instructionsError(ops); !error.empty())
            return error;
        request.changesets.push_back({previous, ops});
    }
    return request;
}

} // namespace syncserver
