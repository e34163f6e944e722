#include "ServedSchema.h"

#include "JsonBody.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

namespace syncserver {

namespace {

using nlohmann::json;

enum class FieldType { Key, String, Int, Bool, OptionalDate };

struct Field {
    std::string_view name;
    FieldType type;
};

struct ListProperty {
    std::string_view name;
    std::string_view targetClass;
};

struct ServedClass {
    std::string_view name;
    std::array<Field, 7> fields; // unused entries have an empty name
    std::optional<ListProperty> list;
};

constexpr std::array<ServedClass, 2> servedClasses{{
    {"ClientItem",
     {{{"id", FieldType::Key}, {"name", FieldType::String}, {"index", FieldType::Int}}},
     ListProperty{"tasks", "TaskItem"}},
    {"TaskItem",
     {{{"id", FieldType::Key},
       {"title", FieldType::String},
       {"index", FieldType::Int},
       {"done", FieldType::Bool},
       {"memo", FieldType::String},
       {"deadLine", FieldType::OptionalDate},
       {"workSpaceUrl", FieldType::String}}},
     std::nullopt},
}};

// A name from the request for a message, cut short: the message is logged.
std::string shownName(std::string_view name) {
    constexpr std::size_t shown = 64;
    return "\"" + std::string(name.substr(0, shown)) + (name.size() > shown ? "...\"" : "\"");
}

// Keys are UUIDs; the bound only keeps absurd ones out.
constexpr std::size_t maxKeyBytes = 200;

const ServedClass* findClass(const json* name) {
    if (!name || !name->is_string())
        return nullptr;
    for (const ServedClass& cls : servedClasses)
        if (cls.name == name->get_ref<const std::string&>())
            return &cls;
    return nullptr;
}

const Field* findField(const ServedClass& cls, std::string_view name) {
    for (const Field& field : cls.fields)
        if (!field.name.empty() && field.name == name)
            return &field;
    return nullptr;
}

bool isKey(const json* value) {
    if (!value || !value->is_string())
        return false;
    const auto& text = value->get_ref<const std::string&>();
    return !text.empty() && text.size() <= maxKeyBytes;
}

// Integers as the client stores them: signed 64-bit.
bool isStoredInteger(const json& value) {
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <=
               static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return value.is_number_integer();
}

bool fits(FieldType type, const json& value) {
    switch (type) {
    case FieldType::Key:
    case FieldType::String:
        return value.is_string();
    case FieldType::Int:
        return isStoredInteger(value);
    case FieldType::Bool:
        return value.is_boolean();
    case FieldType::OptionalDate:
        return value.is_null() || isStoredInteger(value);
    }
    return false;
}

std::string fieldsError(const ServedClass& cls, const json& pk, const json* fields) {
    if (!fields || !fields->is_object())
        return "\"fields\" must be an object";
    for (const auto& [name, value] : fields->items()) {
        const Field* field = findField(cls, name);
        if (!field)
            return std::string(cls.name) + " has no field " + shownName(name);
        if (!fits(field->type, value))
            return "field " + shownName(name) + " of " + std::string(cls.name) +
                   " holds a value of the wrong type";
        if (field->type == FieldType::Key && value != pk)
            return "field " + shownName(name) + " must equal the instruction's \"pk\"";
    }
    return {};
}

} // namespace

std::string schemaError(const json& op) {
    if (!op.is_object())
        return "an instruction must be an object";
    const json* kindValue = member(op, "op");
    const std::string kind =
        kindValue && kindValue->is_string() ? kindValue->get<std::string>() : std::string();
    const ServedClass* cls = findClass(member(op, "class"));
    if (!cls)
        return "instruction on an unknown class";
    const json* pk = member(op, "pk");
    if (!isKey(pk))
        return "instruction without a valid \"pk\"";
    if (kind == "create" || kind == "set")
        return fieldsError(*cls, *pk, member(op, "fields"));
    if (kind == "delete")
        return {};
    if (kind == "list_append" || kind == "list_remove") {
        const json* prop = member(op, "prop");
        if (!cls->list || !prop || !prop->is_string() ||
            prop->get_ref<const std::string&>() != cls->list->name)
            return kind + " on an unknown list of " + std::string(cls->name);
        if (!isKey(member(op, "target")))
            return kind + " without a valid \"target\"";
        return {};
    }
    return "unknown instruction " + shownName(kind);
}

} // namespace syncserver
