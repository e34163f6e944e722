/*
 * Lazily evaluated query results over a core. A ResultsBase pairs the core with a Query: a
 * QueryShape obtained from the core under a string key, an anchor rowid and bound parameters.
 * filteredBy and sortedBy return new results built on a derived shape and leave this one
 * unchanged. Row ids are read on demand into a RowSnapshot tagged with the core's stamp and reused
 * until the stamp changes. Build errors are kept in the Query and read errors in the snapshot;
 * isValid and error combine the two.
 */
#include "store/detail/ResultsBase.h"

#include "ObjectAccess.h"
#include "Predicate.h"
#include "Query.h"
#include "RealmCore.h"

#include "store/ObjectSchema.h"

#include <QCoreApplication>

#include <algorithm>

namespace store::detail {

// A cached rowid list, reused only while `valid` is set and `stamp` equals the core's current
// stamp.
struct RowSnapshot {
    bool valid = false;
    RealmCore::Stamp stamp;
    std::vector<qint64> rowids;
    QString readError; // of the last read; empty when it succeeded
};

namespace {

// A Query carrying only an error and no shape. buildable() rejects it, so every read returns
// nothing.
ResultsBase::Parts failedParts(const std::shared_ptr<RealmCore>& core, const QString& error) {
    auto query = std::make_shared<Query>();
    query->error = error;
    return {core, query};
}

// The anchor is the list owner's rowid for list items, the target's rowid for backlinks, and 0 for
// a whole class.
ResultsBase::Parts parts(const std::shared_ptr<RealmCore>& core,
                         std::shared_ptr<const QueryShape> shape, qint64 anchor = 0,
                         std::vector<QVariant> params = {}) {
    auto query = std::make_shared<Query>();
    query->shape = std::move(shape);
    query->anchor = anchor;
    query->params = std::move(params);
    return {core, query};
}

} // namespace

ResultsBase::ResultsBase(Parts p)
    : core_(std::move(p.core)), query_(std::move(p.query)),
      cache_(std::make_shared<RowSnapshot>()) {}

ResultsBase ResultsBase::failed(const QString& error) {
    return ResultsBase(failedParts(nullptr, error));
}

ResultsBase ResultsBase::allObjects(const std::shared_ptr<RealmCore>& core,
                                    const ObjectSchema& schema) {
    if (!core)
        return failed(QStringLiteral("no database"));
    const ClassInfo* cls = core->classFor(schema);
    if (!cls)
        return ResultsBase(failedParts(core, core->lastError()));
    // The shape is requested under a key such as "A:Person", and the callback fills in the class
    // and schema.
    return ResultsBase(parts(core, core->shape("A:" + cls->name, [&](QueryShape& shape) {
        shape.cls = cls;
        shape.schema = &schema;
    })));
}

ResultsBase ResultsBase::listItems(const std::shared_ptr<RealmCore>& core,
                                   const ObjectSchema& ownerSchema, const std::string& listProperty,
                                   qint64 ownerRowid) {
    // Items are rows of the list's target class, anchored to the owner row; the list property must
    // exist and be of List type.
    const ClassInfo* owner = core->classFor(ownerSchema);
    const Property* property = ownerSchema.property(listProperty);
    if (!owner || !property || property->type != PropertyType::List)
        return ResultsBase(failedParts(core, core->lastError()));
    const ObjectSchema& itemSchema = property->targetSchema();
    const ClassInfo* item = core->classFor(itemSchema);
    if (!item)
        return ResultsBase(failedParts(core, core->lastError()));
    auto shape = core->shape("L:" + owner->name + "." + listProperty, [&](QueryShape& s) {
        s.cls = item;
        s.schema = &itemSchema;
        s.source = QueryShape::Source::List;
        s.list = owner->list(listProperty);
    });
    return ResultsBase(parts(core, shape, ownerRowid));
}

ResultsBase ResultsBase::linkingObjects(const std::shared_ptr<RealmCore>& core,
                                        const ObjectSchema& originSchema,
                                        const std::string& listProperty, qint64 targetRowid) {
    const ClassInfo* origin = core->classFor(originSchema);
    // Backlinks are rows of the origin class whose named list contains the target row. A missing
    // list gets its own message, while a missing class reuses the core's error.
    if (!origin || !origin->list(listProperty))
        return ResultsBase(failedParts(
            core, origin
                      ? QStringLiteral("unknown list %1").arg(QString::fromStdString(listProperty))
                      : core->lastError()));
    auto shape = core->shape("B:" + origin->name + "." + listProperty, [&](QueryShape& s) {
        s.cls = origin;
        s.schema = &originSchema;
        s.source = QueryShape::Source::Backlink;
        s.list = origin->list(listProperty);
    });
    return ResultsBase(parts(core, shape, targetRowid));
}

namespace {

bool buildable(const std::shared_ptr<const Query>& query) {
    return query && query->error.isEmpty();
}

} // namespace

bool ResultsBase::isValid() const {
    return buildable(query_) && cache_->readError.isEmpty();
}

QString ResultsBase::error() const {
    if (!query_)
        return QString();
    // A build error takes precedence over the last read error.
    return query_->error.isEmpty() ? cache_->readError : query_->error;
}

// Records the outcome of a read for error(), using a generic message when the core has none, and
// returns `ok` so callers can pass it straight on.
bool ResultsBase::noteRead(bool ok) const {
    if (ok)
        cache_->readError.clear();
    else
        cache_->readError =
            core_->lastError().isEmpty() ? QStringLiteral("the read failed") : core_->lastError();
    return ok;
}

ResultsBase ResultsBase::filteredBy(const QString& predicate, const QVariantList& arguments) const {
    // Results that already failed pass through unchanged, keeping their error.
    if (!buildable(query_))
        return *this;
    const QueryShape& base = *query_->shape;
    QString error;
    auto parsed = core_->predicate(*base.cls, predicate, &error);
    if (!parsed)
        return ResultsBase(failedParts(core_, error));
    Predicate::Sql sql = parsed->toSql(arguments);
    if (!sql.error.isEmpty())
        return ResultsBase(failedParts(core_, sql.error));
    // The key grows by "|F:" plus the SQL condition. The condition is ANDed with any existing one:
    // "a = ?" and then "b > ?" give "(a = ?) AND b > ?".
    auto shape = core_->shape(base.key + "|F:" + sql.where, [&](QueryShape& s) {
        s = base;
        s.where = s.where.empty() ? sql.where : "(" + s.where + ") AND " + sql.where;
        s.filterFields.insert(parsed->fields().begin(), parsed->fields().end());
    });
    // New parameters follow the existing ones, matching the order of the placeholders in the
    // combined condition.
    std::vector<QVariant> params = query_->params;
    params.insert(params.end(), sql.params.begin(), sql.params.end());
    return ResultsBase(parts(core_, shape, query_->anchor, std::move(params)));
}

ResultsBase ResultsBase::sortedBy(const QString& keyPath, bool ascending) const {
    return sortedBy(std::vector<std::pair<QString, bool>>{{keyPath, ascending}});
}

ResultsBase ResultsBase::sortedBy(const std::vector<std::pair<QString, bool>>& keys) const {
    if (!buildable(query_))
        return *this;
    const QueryShape& base = *query_->shape;
    std::vector<std::pair<int, bool>> columns;
    std::string key = base.key + "|S:";
    for (const auto& [keyPath, ascending] : keys) {
        const std::string field = keyPath.toStdString();
        // Only direct columns of the class can be sorted on; one unknown field fails the whole
        // sort.
        const int column = base.cls->columnIndex(field);
        if (column < 0)
            return ResultsBase(
                failedParts(core_, QStringLiteral("unknown sort field '%1' of %2")
                                       .arg(keyPath, QString::fromStdString(base.cls->name))));
        columns.emplace_back(column, ascending);
        // Each key adds the field and its direction, for example name ascending then age
        // descending gives "|S:name+,age-,".
        key += field + (ascending ? "+" : "-") + ",";
    }
    auto shape = core_->shape(key, [&](QueryShape& s) {
        s = base;
        // The first key becomes the main sort column and the rest become thenBy; an empty key list
        // gives sortColumn -1.
        s.sortColumn = columns.empty() ? -1 : columns.front().first;
        s.ascending = columns.empty() || columns.front().second;
        s.thenBy.assign(columns.size() > 1 ? columns.begin() + 1 : columns.end(), columns.end());
    });
    return ResultsBase(parts(core_, shape, query_->anchor, query_->params));
}

const std::vector<qint64>* ResultsBase::currentRows() const {
    if (!core_ || !buildable(query_))
        return nullptr;
    const RealmCore::Stamp stamp = core_->stamp();
    // The rows are reused until the core's stamp changes.
    if (cache_->valid && cache_->stamp == stamp)
        return &cache_->rowids;
    const QueryShape& shape = *query_->shape;
    Statement st = core_->db().prepare(shape.sqlRows, shape.rowsStatement);
    // On a failed prepare or a failed step, the cache is invalidated so the next call reads again
    // instead of trusting partial rows.
    if (!st.isValid()) {
        core_->setError(core_->db().lastError());
        cache_->valid = false;
        noteRead(false);
        return nullptr;
    }
    query_->bind(st);
    cache_->rowids.clear();
    while (st.step())
        cache_->rowids.push_back(st.intAt(0));
    if (st.failed()) {
        core_->setError(core_->db().lastError());
        cache_->valid = false;
        cache_->rowids.clear();
        noteRead(false);
        return nullptr;
    }
    // The returned pointer refers into the snapshot and changes when a later call reloads it.
    cache_->valid = true;
    cache_->stamp = stamp;
    noteRead(true);
    return &cache_->rowids;
}

std::size_t ResultsBase::size() const {
    if (!core_ || !buildable(query_))
        return 0;
    // A fresh cache answers directly. Otherwise a separate count statement runs and the cache is
    // not filled.
    if (cache_->valid && cache_->stamp == core_->stamp())
        return cache_->rowids.size();
    const QueryShape& shape = *query_->shape;
    Statement st = core_->db().prepare(shape.sqlCount, shape.countStatement);
    if (st.isValid()) {
        query_->bind(st);
        if (st.step()) {
            noteRead(true);
            return std::size_t(st.intAt(0));
        }
    }
    core_->setError(core_->db().lastError());
    noteRead(false);
    return 0;
}

std::vector<qint64> ResultsBase::rowids() const {
    const std::vector<qint64>* rows = currentRows();
    return rows ? *rows : std::vector<qint64>();
}

bool ResultsBase::readAt(std::size_t i, Object& out) const {
    const std::vector<qint64>* rows = currentRows();
    // An index past the end returns false without touching the read error.
    if (!rows || i >= rows->size())
        return false;
    const QueryShape& shape = *query_->shape;
    bool failed = false;
    const bool found = core_->readRecord(*shape.cls, *shape.schema, (*rows)[i], out, &failed);
    noteRead(!failed);
    return found;
}

void ResultsBase::readRange(std::size_t first, std::size_t count, RecordSlots& sink) const {
    const std::vector<qint64>* rows = currentRows();
    if (!rows || first >= rows->size()) {
        sink.resize(0);
        return;
    }
    const QueryShape& shape = *query_->shape;
    // The count is clamped to the rows left: 10 rows, first 8, count 5 read 2 records.
    if (!noteRead(core_->readRecords(*shape.cls, *shape.schema, rows->data() + first,
                                     std::min(count, rows->size() - first), sink)))
        sink.resize(0); // nothing half-read
}

// Returns whether the read succeeded; `found` says separately whether a record was produced.
bool ResultsBase::readFirst(Object& out, bool& found) const {
    found = false;
    if (!core_ || !buildable(query_))
        return false;
    if (cache_->valid && cache_->stamp == core_->stamp()) {
        // An empty fresh result is a successful read with nothing found.
        if (cache_->rowids.empty())
            return true;
        found = readAt(0, out);
        return cache_->readError.isEmpty();
    }
    const QueryShape& shape = *query_->shape;
    Statement st = core_->db().prepare(shape.sqlFirst, shape.firstStatement);
    if (!st.isValid()) {
        core_->setError(core_->db().lastError());
        return noteRead(false);
    }
    query_->bind(st);
    // No row is still a success unless the step failed.
    if (!st.step()) {
        if (st.failed())
            core_->setError(core_->db().lastError());
        return noteRead(!st.failed());
    }
    // When the first statement yields only the rowid, the record is read separately. Otherwise its
    // columns start at index 1 and are filled into `out`, which is then bound to the row.
    if (shape.firstNeedsRead) {
        bool failed = false;
        found = core_->readRecord(*shape.cls, *shape.schema, st.intAt(0), out, &failed);
        return noteRead(!failed);
    }
    core_->fillRecord(*shape.schema, st, 1, out);
    ObjectAccess::manage(out, core_, *shape.schema, st.intAt(0));
    found = true;
    return noteRead(true);
}

NotificationToken ResultsBase::observe(std::function<void(const CollectionChange&)> handler) const {
    // With no core, the error is delivered through the application's event queue when one exists,
    // and an empty token is returned.
    if (!core_) {
        // No database to observe: report that, queued like every notification.
        if (QCoreApplication::instance()) {
            CollectionChange change;
            change.type = CollectionChange::Type::error;
            change.error = error();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handler, change] { handler(change); },
                Qt::QueuedConnection);
        }
        return {};
    }
    return NotificationToken(core_, core_->addObserver(query_, std::move(handler)));
}

} // namespace store::detail
