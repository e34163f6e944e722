#pragma once

#include "store/CollectionChange.h"
#include "store/NotificationToken.h"

#include <QString>
#include <QVariantList>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace store {

class Object;
class Realm;
class ObjectSchema;

namespace detail {

class RealmCore;
struct Query;
struct RowSnapshot;

// Where a range read puts its records: resized to the range first, then filled by position.
class RecordSlots {
public:
    virtual ~RecordSlots() = default;
    virtual void resize(std::size_t n) = 0;
    virtual Object& at(std::size_t k) = 0;
};

// The untyped part of Results<T>: a query (all records of a class, one record's list, or the
// owners linking to one record; a filter; a sort) that is evaluated against the latest
// committed state whenever it is read.
class ResultsBase {
public:
    std::size_t size() const;
    std::size_t count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    // False when the query could not be built (unknown field, malformed predicate, wrong
    // arguments), or when its last read failed; such a Results reads as nothing and error() says
    // why.
    bool isValid() const;
    QString error() const;

    // Delivers on the Qt main thread, queued: one CollectionChange::initial, then one update per
    // delivery that changed this result (commits made before a delivery runs are reported
    // together, so a handler always sees positions that match what the Results reads now).
    NotificationToken observe(std::function<void(const CollectionChange&)> handler) const;

    static ResultsBase allObjects(const std::shared_ptr<RealmCore>& core,
                                  const ObjectSchema& schema);
    static ResultsBase listItems(const std::shared_ptr<RealmCore>& core,
                                 const ObjectSchema& ownerSchema, const std::string& listProperty,
                                 qint64 ownerRowid);
    static ResultsBase linkingObjects(const std::shared_ptr<RealmCore>& core,
                                      const ObjectSchema& originSchema,
                                      const std::string& listProperty, qint64 targetRowid);
    static ResultsBase failed(const QString& error);

    // The internal state a ResultsBase is made from.
    struct Parts {
        std::shared_ptr<RealmCore> core;
        std::shared_ptr<const Query> query;
    };
    explicit ResultsBase(Parts parts);

protected:
    ResultsBase filteredBy(const QString& predicate, const QVariantList& arguments) const;
    ResultsBase sortedBy(const QString& keyPath, bool ascending) const;
    // Key paths with their directions, the first deciding; empty keys give the result unsorted.
    ResultsBase sortedBy(const std::vector<std::pair<QString, bool>>& keys) const;
    // Fill `out` (a record of the result's class) from the row at `i`; false when out of range.
    bool readAt(std::size_t i, Object& out) const;
    // False when the read failed; `found` says whether there was a first record.
    bool readFirst(Object& out, bool& found) const;
    // Fills `sink` with the records at positions [first, first + count) (fewer at the end);
    // a record deleted since the positions were read stays default and unmanaged.
    void readRange(std::size_t first, std::size_t count, RecordSlots& sink) const;
    std::vector<qint64> rowids() const;

private:
    const std::vector<qint64>* currentRows() const;
    // Remembers the outcome of a read for isValid() and error().
    bool noteRead(bool ok) const;

    friend class ::store::Realm;
    std::shared_ptr<RealmCore> core_;
    std::shared_ptr<const Query> query_;
    // Shared by copies of the same query: the rowids read at the last state of the database.
    std::shared_ptr<RowSnapshot> cache_;
};

} // namespace detail
} // namespace store
