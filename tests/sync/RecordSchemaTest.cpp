// The record classes a client stores and the classes the sync server accepts are written in two
// places; a field renamed on one side only would have every real push refused.
#include "Realm/ClientItem.h"
#include "Realm/TaskItem.h"
#include "SyncRecords.h"

#include <ServedSchema.h>

#include <store/ObjectSchema.h>

#include <gtest/gtest.h>

#include <initializer_list>

using nlohmann::json;

namespace {

// The classes in the form of the server's schema file.
json describe(std::initializer_list<const store::ObjectSchema*> classes) {
    json described = json::array();
    for (const store::ObjectSchema* schema : classes) {
        json entry{{"name", schema->className()}, {"fields", json::object()}};
        for (const store::Property& property : schema->properties()) {
            switch (property.type) {
            case store::PropertyType::String:
                entry["fields"][property.name] =
                    property.name == schema->primaryKey() ? "key" : "string";
                break;
            case store::PropertyType::Int:
                entry["fields"][property.name] = "int";
                break;
            case store::PropertyType::Bool:
                entry["fields"][property.name] = "bool";
                break;
            case store::PropertyType::Date:
                entry["fields"][property.name] = property.optional ? "optional_date" : "date";
                break;
            case store::PropertyType::List:
                entry["list"] = {{"name", property.name},
                                 {"target", property.targetSchema().className()}};
                break;
            case store::PropertyType::LinkingObjects:
                break; // computed on each machine, never sent
            }
        }
        described.push_back(std::move(entry));
    }
    return {{"classes", std::move(described)}};
}

TEST(RecordSchemaTest, TheServerServesExactlyTheProgramsRecordClasses) {
    EXPECT_EQ(syncserver::servedSchemaDocument(),
              describe({&ClientItem::schema(), &TaskItem::schema()}));
}

// The sync tests serve record classes of their own through a schema file: the same holds there.
TEST(RecordSchemaTest, TheSyncTestsServeExactlyTheirOwnRecordClasses) {
    const QStringList arguments = synctest::servedSchemaArguments();
    ASSERT_EQ(arguments.size(), 2);
    ASSERT_EQ(syncserver::loadServedSchema(arguments[1].toStdString()), "");
    EXPECT_EQ(syncserver::servedSchemaDocument(), describe({&Board::schema(), &Card::schema()}));
}

} // namespace
