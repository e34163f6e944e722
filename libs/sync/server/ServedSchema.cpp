/*
 * Holds the class schema that pushes are checked against and serves it to clients. The schema
 * starts as programClasses and can be replaced once from a file by loadServedSchema;
 * servedSchemaDocument writes it back out in the same shape that file uses. schemaError checks one
 * instruction: seen operations go to seenError, and other instructions need a served class and a
 * key. create and set also pass through fieldsError and originsError, and list operations must
 * name the class's list.
 */
#include "ServedSchema.h"

#include "JsonBody.h"

#include <SyncProtocol.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <vector>

namespace syncserver {

namespace {

using nlohmann::json;

// OptionalDate accepts null or an integer within the protocol's date range in milliseconds.
enum class FieldType { Key, String, Int, Bool, OptionalDate };

struct Field {
    std::string name;
    FieldType type;
};

struct ListProperty {
    std::string name;
    std::string targetClass;
};

// At most one list property per class, naming the class its entries point to.
struct ServedClass {
    std::string name;
    std::vector<Field> fields;
    std::optional<ListProperty> list;
};

// The program's own classes, served unless the server is started with another schema.
std::vector<ServedClass> programClasses() {
    return {
        {"ClientItem",
         {{"id", FieldType::Key}, {"name", FieldType::String}, {"index", FieldType::Int}},
         ListProperty{"tasks", "TaskItem"}},
        {"TaskItem",
         {{"id", FieldType::Key},
          {"title", FieldType::String},
          {"index", FieldType::Int},
          {"done", FieldType::Bool},
          {"memo", FieldType::String},
          {"deadLine", FieldType::OptionalDate},
          {"workSpaceUrl", FieldType::String}},
         std::nullopt},
    };
}

// Set once at start-up, before the server serves anyone; read-only afterwards.
std::vector<ServedClass>& servedClasses() {
    // Built from programClasses on first use; loadServedSchema assigns to this same vector.
    static std::vector<ServedClass> classes = programClasses();
    return classes;
}

// Inverse of fieldTypeName, so a schema written by servedSchemaDocument loads back with the same
// types.
std::optional<FieldType> fieldTypeNamed(const std::string& name) {
    if (name == "key")
        return FieldType::Key;
    if (name == "string")
        return FieldType::String;
    if (name == "int")
        return FieldType::Int;
    if (name == "bool")
        return FieldType::Bool;
    if (name == "optional_date")
        return FieldType::OptionalDate;
    return std::nullopt;
}

const char* fieldTypeName(FieldType type) {
    switch (type) {
    case FieldType::Key:
        return "key";
    case FieldType::String:
        return "string";
    case FieldType::Int:
        return "int";
    case FieldType::Bool:
        return "bool";
    case FieldType::OptionalDate:
        return "optional_date";
    }
    return "";
}

// A name from the request for a message, cut short: the message is logged.
std::string shownName(std::string_view name) {
    constexpr std::size_t shown = 64;
    // Example: a 100-byte name shows its first 64 bytes followed by ..." while a 10-byte name is
    // shown whole.
    return "\"" + std::string(name.substr(0, shown)) + (name.size() > shown ? "...\"" : "\"");
}

// Keys are UUIDs; the bound only keeps absurd ones out.
constexpr std::size_t maxKeyBytes = 200;

// A missing or non-string class name yields nullptr, which schemaError reports as an unknown
// class.
const ServedClass* findClass(const json* name) {
    if (!name || !name->is_string())
        return nullptr;
    for (const ServedClass& cls : servedClasses())
        if (cls.name == name->get_ref<const std::string&>())
            return &cls;
    return nullptr;
}

const Field* findField(const ServedClass& cls, std::string_view name) {
    // Fields with empty names are skipped, so an empty name in a request never matches.
    for (const Field& field : cls.fields)
        if (!field.name.empty() && field.name == name)
            return &field;
    return nullptr;
}

bool isKey(const json* value) {
    if (!value || !value->is_string())
        return false;
    const auto& text = value->get_ref<const std::string&>();
    // A key must be a string of 1 to maxKeyBytes bytes; its content is not checked further.
    return !text.empty() && text.size() <= maxKeyBytes;
}

bool fits(FieldType type, const json& value) {
    switch (type) {
    case FieldType::Key:
    case FieldType::String:
        // A Key field must hold a string here; fieldsError also requires it to equal the pk.
        return value.is_string();
    case FieldType::Int:
        return isInt64(value);
    case FieldType::Bool:
        return value.is_boolean();
    case FieldType::OptionalDate:
        // Both bounds are inclusive; anything outside them, or a non-integer, is refused.
        return value.is_null() ||
               (isInt64(value) && value.get<std::int64_t>() >= syncprotocol::minDateMs &&
                value.get<std::int64_t>() <= syncprotocol::maxDateMs);
    }
    return false;
}

std::string fieldsError(const ServedClass& cls, const json& pk, const json* fields) {
    if (!fields || !fields->is_object())
        return "\"fields\" must be an object";
    // Fields of the class that the object leaves out are not required; each name that is present
    // must be known and must hold its type.
    for (const auto& [name, value] : fields->items()) {
        const Field* field = findField(cls, name);
        if (!field)
            return cls.name + " has no field " + shownName(name);
        if (!fits(field->type, value))
            return "field " + shownName(name) + " of " + cls.name +
                   " holds a value of the wrong type";
        // A key field has to repeat the pk exactly, so an instruction cannot move a record to
        // another key.
        if (field->type == FieldType::Key && value != pk)
            return "field " + shownName(name) + " must equal the instruction's \"pk\"";
    }
    return {};
}

} // namespace

std::string loadServedSchema(const std::string& path) {
    std::ifstream file(path);
    if (!file)
        return "cannot read the schema file " + path;
    // With exceptions off, malformed JSON comes back as a discarded value, which fails is_object
    // and gives the message below.
    const json document = json::parse(file, nullptr, false);
    const json* classes = document.is_object() ? member(document, "classes") : nullptr;
    if (!classes || !classes->is_array() || classes->empty())
        return "the schema file must hold a non-empty \"classes\" array";
    // Classes are collected locally and assigned only after every entry passes, so a failing file
    // leaves the served schema as it was.
    std::vector<ServedClass> loaded;
    for (const json& entry : *classes) {
        const json* name = entry.is_object() ? member(entry, "name") : nullptr;
        const json* fields = entry.is_object() ? member(entry, "fields") : nullptr;
        if (!name || !name->is_string() || !fields || !fields->is_object())
            return "every class needs a \"name\" and a \"fields\" object";
        ServedClass cls{name->get<std::string>(), {}, std::nullopt};
        for (const auto& [fieldName, typeName] : fields->items()) {
            const auto type =
                typeName.is_string() ? fieldTypeNamed(typeName.get<std::string>()) : std::nullopt;
            if (!type)
                return "field " + fieldName + " of " + cls.name + " has an unknown type";
            // Fields keep the object's iteration order, which is the order servedSchemaDocument
            // writes them back in.
            cls.fields.push_back({fieldName, *type});
        }
        if (const json* list = member(entry, "list")) {
            const json* listName = list->is_object() ? member(*list, "name") : nullptr;
            const json* target = list->is_object() ? member(*list, "target") : nullptr;
            if (!listName || !listName->is_string() || !target || !target->is_string())
                return "the list of " + cls.name + " needs a \"name\" and a \"target\"";
            cls.list = ListProperty{listName->get<std::string>(), target->get<std::string>()};
        }
        loaded.push_back(std::move(cls));
    }
    servedClasses() = std::move(loaded);
    return {};
}

// Produces {"classes": [...]} with name, fields and an optional list for each class, which is the
// format loadServedSchema reads.
json servedSchemaDocument() {
    json classes = json::array();
    for (const ServedClass& cls : servedClasses()) {
        json entry{{"name", cls.name}, {"fields", json::object()}};
        for (const Field& field : cls.fields)
            entry["fields"][field.name] = fieldTypeName(field.type);
        if (cls.list)
            entry["list"] = {{"name", cls.list->name}, {"target", cls.list->targetClass}};
        classes.push_back(std::move(entry));
    }
    return {{"classes", std::move(classes)}};
}

namespace {

// rfind takes the last colon, so the client id is everything before it and must pass isClientId.
bool isOrigin(std::string_view text) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || !isClientId(text.substr(0, colon)))
        return false;
    const std::string_view seq = text.substr(colon + 1);
    // At most 18 digits with no leading zero, which always fits a signed 64-bit integer: "a:12"
    // passes, while "a:012" and "a:0" are refused.
    return !seq.empty() && seq.size() <= 18 && seq[0] != '0' &&
           std::all_of(seq.begin(), seq.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "origins" names, for fields of the instruction, the change each value first came from
// ("<client id>:<seq>"); "replaces", with a recovery's "as_of", the changes whose values the
// recovering machine held and replaced, space-separated.
std::string originsError(const json& op) {
    // Only called from schemaError after fieldsError has passed, so fields here is an object and
    // the lookups below act on it.
    const json* fields = member(op, "fields");
    for (const char* key : {"origins", "replaces"}) {
        const json* named = member(op, key);
        if (!named)
            continue;
        if (!named->is_object())
            return std::string("\"") + key + "\" must be an object";
        for (const auto& [field, value] : named->items()) {
            if (!member(*fields, field.c_str()))
                return std::string("\"") + key + "\" names a field the instruction does not write";
            if (!value.is_string() || value.get_ref<const std::string&>().size() > 64 * 1024)
                return "an origin must be \"<client id>:<seq>\"";
            std::string_view text = value.get_ref<const std::string&>();
            const bool list = std::string_view(key) == "replaces";
            // For origins the loop runs once over the whole value; for replaces it takes one
            // space-separated origin per turn until the text is used up.
            while (!text.empty() || !list) {
                const auto space = list ? text.find(' ') : std::string_view::npos;
                if (!isOrigin(text.substr(0, space)))
                    return "an origin must be \"<client id>:<seq>\"";
                if (space == std::string_view::npos)
                    break;
                text.remove_prefix(space + 1);
            }
        }
    }
    return {};
}

std::string seenError(const json& op) {
    const json* clients = member(op, "clients");
    // clients must be an object of at most maxSeenClients entries; a missing object gets the same
    // message as an oversized one.
    if (!clients || !clients->is_object() || clients->size() > syncprotocol::maxSeenClients)
        return "\"seen\" must name at most " + std::to_string(syncprotocol::maxSeenClients) +
               " client ids in \"clients\"";
    for (const auto& [client, seq] : clients->items())
        if (!isClientId(client) || !isInt64(seq) || seq.get<std::int64_t>() < 0)
            return "\"seen\" must give each client id a seq: an integer of 0 or more";
    return {};
}

} // namespace

std::string schemaError(const json& op) {
    if (!op.is_object())
        return "an instruction must be an object";
    const json* kindValue = member(op, "op");
    const std::string kind =
        kindValue && kindValue->is_string() ? kindValue->get<std::string>() : std::string();
    // A seen operation is checked before any class lookup, so it needs no class or pk.
    if (kind == syncprotocol::seenOp)
        return seenError(op);
    const ServedClass* cls = findClass(member(op, "class"));
    if (!cls)
        return "instruction on an unknown class";
    const json* pk = member(op, "pk");
    if (!isKey(pk))
        return "instruction without a valid \"pk\"";
    // For delete, as_of is not checked at all; for every other kind that gives it, it must be a
    // non-negative 64-bit integer.
    if (const json* base = member(op, "as_of");
        base && kind != "delete" && (!isInt64(*base) || base->get<std::int64_t>() < 0))
        return "\"as_of\" must be a version: an integer of 0 or more";
    if (kind == "create" || kind == "set") {
        if (auto error = fieldsError(*cls, *pk, member(op, "fields")); !error.empty())
            return error;
        return originsError(op);
    }
    // A delete needs only a served class and a valid pk.
    if (kind == "delete")
        return {};
    if (kind == "list_append" || kind == "list_remove") {
        const json* prop = member(op, "prop");
        // The class must declare a list and prop must name that list, so list_append on a class
        // without one is always refused.
        if (!cls->list || !prop || !prop->is_string() ||
            prop->get_ref<const std::string&>() != cls->list->name)
            return kind + " on an unknown list of " + cls->name;
        if (!isKey(member(op, "target")))
            return kind + " without a valid \"target\"";
        return {};
    }
    // Any other op string, including a missing one, ends here with the name cut short by
    // shownName.
    return "unknown instruction " + shownName(kind);
}

} // namespace syncserver
