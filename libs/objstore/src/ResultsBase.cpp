#include "store/detail/ResultsBase.h"

#include "ObjectAccess.h"
#include "Predicate.h"
#include "Query.h"
#include "RealmCore.h"

#include "store/ObjectSchema.h"

#include <QCoreApplication>

namespace store::detail {

struct RowSnapshot {
    bool valid = false;
    RealmCore::Stamp stamp;
    std::vector<qint64> rowids;
};

namespace {

ResultsBase::Parts failedParts(const std::shared_ptr<RealmCore>& core, const QString& error) {
    auto query = std::make_shared<Query>();
    query->error = error;
    return {core, query};
}

} // namespace

ResultsBase::ResultsBase(Parts parts)
    : core_(std::move(parts.core)), query_(std::move(parts.query)),
      cache_(std::make_shared<RowSnapshot>()) {}

ResultsBase ResultsBase::failed(const QString& error) { return ResultsBase(failedParts(nullptr, error)); }

ResultsBase ResultsBase::allObjects(const std::shared_ptr<RealmCore>& core,
                                    const ObjectSchema& schema) {
    if (!core)
        return failed(QStringLiteral("no database"));
    const ClassInfo* cls = core->classFor(schema);
    if (!cls)
        return ResultsBase(failedParts(core, core->lastError()));
    auto query = std::make_shared<Query>();
    query->cls = cls;
    query->schema = &schema;
    query->finish();
    return ResultsBase(Parts{core, query});
}

ResultsBase ResultsBase::listItems(const std::shared_ptr<RealmCore>& core,
                                   const ObjectSchema& ownerSchema, const std::string& listProperty,
                                   qint64 ownerRowid) {
    const ClassInfo* owner = core->classFor(ownerSchema);
    const Property* property = ownerSchema.property(listProperty);
    if (!owner || !property || property->type != PropertyType::List)
        return ResultsBase(failedParts(core, core->lastError()));
    const ObjectSchema& itemSchema = property->targetSchema();
    const ClassInfo* item = core->classFor(itemSchema);
    if (!item)
        return ResultsBase(failedParts(core, core->lastError()));
    auto query = std::make_shared<Query>();
    query->cls = item;
    query->schema = &itemSchema;
    query->source = Query::Source::List;
    query->list = owner->list(listProperty);
    query->anchor = ownerRowid;
    query->finish();
    return ResultsBase(Parts{core, query});
}

ResultsBase ResultsBase::linkingObjects(const std::shared_ptr<RealmCore>& core,
                                        const ObjectSchema& originSchema,
                                        const std::string& listProperty, qint64 targetRowid) {
    const ClassInfo* origin = core->classFor(originSchema);
    if (!origin || !origin->list(listProperty))
        return ResultsBase(failedParts(core, origin ? QStringLiteral("unknown list %1")
                                                          .arg(QString::fromStdString(listProperty))
                                                    : core->lastError()));
    auto query = std::make_shared<Query>();
    query->cls = origin;
    query->schema = &originSchema;
    query->source = Query::Source::Backlink;
    query->list = origin->list(listProperty);
    query->anchor = targetRowid;
    query->finish();
    return ResultsBase(Parts{core, query});
}

bool ResultsBase::isValid() const { return query_ && query_->error.isEmpty(); }

QString ResultsBase::error() const { return query_ ? query_->error : QString(); }

ResultsBase ResultsBase::filteredBy(const QString& predicate, const QVariantList& arguments) const {
    if (!isValid())
        return *this;
    QString error;
    auto parsed = core_->predicate(*query_->cls, predicate, &error);
    if (!parsed)
        return ResultsBase(failedParts(core_, error));
    Predicate::Sql sql = parsed->toSql(arguments);
    if (!sql.error.isEmpty())
        return ResultsBase(failedParts(core_, sql.error));
    auto query = std::make_shared<Query>(*query_);
    query->where = query->where.empty() ? sql.where : "(" + query->where + ") AND " + sql.where;
    query->params.insert(query->params.end(), sql.params.begin(), sql.params.end());
    query->filterFields.insert(parsed->fields().begin(), parsed->fields().end());
    query->finish();
    return ResultsBase(Parts{core_, query});
}

ResultsBase ResultsBase::sortedBy(const QString& keyPath, bool ascending) const {
    if (!isValid())
        return *this;
    const int column = query_->cls->columnIndex(keyPath.toStdString());
    if (column < 0)
        return ResultsBase(failedParts(core_, QStringLiteral("unknown sort field '%1' of %2")
                                                  .arg(keyPath, QString::fromStdString(query_->cls->name))));
    auto query = std::make_shared<Query>(*query_);
    query->sortColumn = column;
    query->ascending = ascending;
    query->finish();
    return ResultsBase(Parts{core_, query});
}

const std::vector<qint64>* ResultsBase::currentRows() const {
    if (!core_ || !isValid())
        return nullptr;
    const RealmCore::Stamp stamp = core_->stamp();
    if (cache_->valid && cache_->stamp == stamp)
        return &cache_->rowids;
    Statement st = core_->db().prepare(query_->sqlRows);
    if (!st.isValid()) {
        core_->setError(core_->db().lastError());
        return nullptr;
    }
    query_->bind(st);
    cache_->rowids.clear();
    while (st.step())
        cache_->rowids.push_back(st.intAt(0));
    if (st.failed()) {
        core_->setError(core_->db().lastError());
        cache_->valid = false;
        return nullptr;
    }
    cache_->valid = true;
    cache_->stamp = stamp;
    return &cache_->rowids;
}

std::size_t ResultsBase::size() const {
    if (!core_ || !isValid())
        return 0;
    if (cache_->valid && cache_->stamp == core_->stamp())
        return cache_->rowids.size();
    Statement st = core_->db().prepare(query_->sqlCount);
    if (!st.isValid())
        return 0;
    query_->bind(st);
    return st.step() ? std::size_t(st.intAt(0)) : 0;
}

std::vector<qint64> ResultsBase::rowids() const {
    const std::vector<qint64>* rows = currentRows();
    return rows ? *rows : std::vector<qint64>();
}

bool ResultsBase::readAt(std::size_t i, Object& out) const {
    const std::vector<qint64>* rows = currentRows();
    if (!rows || i >= rows->size())
        return false;
    return core_->readRecord(*query_->cls, *query_->schema, (*rows)[i], out);
}

bool ResultsBase::readFirst(Object& out) const {
    if (!core_ || !isValid())
        return false;
    if (cache_->valid && cache_->stamp == core_->stamp())
        return readAt(0, out);
    Statement st = core_->db().prepare(query_->sqlFirst);
    if (!st.isValid())
        return false;
    query_->bind(st);
    if (!st.step())
        return false;
    core_->fillRecord(*query_->schema, st, 1, out);
    ObjectAccess::manage(out, core_, *query_->schema, st.intAt(0));
    return true;
}

NotificationToken ResultsBase::observe(std::function<void(const CollectionChange&)> handler) const {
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
