#include "Realm/RealmModels.h"

#include "Realm/ConsoleLog.h"
#include "Realm/DayArithmetic.h"
#include "Realm/SystemLog.h"

#include <SyncProtocol.h>
#include <client/SyncUser.h>

#include <QStandardPaths>
#include <QUuid>

#include <utility>

namespace {

// Where a database without sync would live by default; only ever printed.
QString defaultRealmPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/corvantis/default.corvdb");
}

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

template <class T> std::optional<T> findById(const store::Realm& realm, const QString& id) {
    store::Result<std::optional<T>> found =
        realm.objects<T>().filter(QStringLiteral("id = %@"), id).first();
    return found ? *found : std::nullopt;
}

// What `use` makes of the record of class T with that id in the user's database:
// DataError::failed when the database cannot be opened, DataError::notThere without the record.
template <class T, class Use>
auto withRecord(const QString& id, Use use)
    -> decltype(use(std::declval<store::Realm&>(), std::declval<T&>())) {
    std::optional<store::Realm> realm = openUserRealm();
    if (!realm)
        return DataError::failed;
    std::optional<T> record = findById<T>(*realm, id);
    if (!record)
        return DataError::notThere;
    return use(*realm, *record);
}

template <class T> DataResult<T> fetchRecord(const QString& id) {
    return withRecord<T>(
        id, [](store::Realm&, T& record) -> DataResult<T> { return std::move(record); });
}

// The next order index of class T: the largest in the whole database plus 1, or 1.
template <class T> qint64 nextIndex(const store::Realm& realm, std::optional<T>* last) {
    store::Result<std::optional<T>> found =
        realm.objects<T>().sorted(QStringLiteral("index"), false).first();
    *last = found ? *found : std::nullopt;
    if (!*last) {
        logLine(QStringLiteral("it is initial data"));
        return 1;
    }
    return (*last)->index + 1;
}

// Sets one field of the record with that id in one write transaction.
template <class T, class Change> DataChange updateRecord(const QString& id, Change change) {
    return withRecord<T>(id, [&](store::Realm& realm, T& record) -> DataChange {
        bool added = false;
        const bool committed = realm.write([&] {
            change(record);
            added = realm.add(record, store::UpdatePolicy::modified);
        });
        if (!committed || !added)
            return DataError::failed;
        return {};
    });
}

template <class T> DataChange deleteRecord(const QString& id) {
    return withRecord<T>(id, [](store::Realm& realm, T& record) -> DataChange {
        bool removed = false;
        const bool committed = realm.write([&] {
            if constexpr (std::is_same_v<T, ClientItem>)
                removed = realm.remove(record.tasks) && realm.remove(record);
            else
                removed = realm.remove(record);
        });
        if (!committed || !removed)
            return DataError::failed;
        return {};
    });
}

// Adds a new record of class T to `realm` (its key field and name set by `fill`) at the end of
// the order; `link` runs in the same write transaction once it is added, and when it fails
// nothing is stored.
template <class T, class Fill, class Link>
DataResult<T> createRecordIn(store::Realm& realm, Fill fill, const QString& logPrefix, bool logLast,
                             Link link) {
    logLine(QStringLiteral("realm-path: ") + defaultRealmPath());
    T record;
    record.id = newId();
    fill(record);
    std::optional<T> last;
    record.index = nextIndex<T>(realm, &last);
    if (last && logLast)
        if constexpr (std::is_same_v<T, ClientItem>) {
            logLine(last->name);
            logLine(QString::number(last->index));
        }
    bool added = false;
    const bool committed = realm.write([&] {
        added = realm.add(record, store::UpdatePolicy::error) && link(record);
        if (added)
            writeSystemLog(logPrefix + record.id + QStringLiteral(" is created"));
    });
    if (!committed || !added)
        return DataError::failed;
    return record;
}

// Adds a new record of class T (its key field and name set by `fill`) at the end of the order.
template <class T, class Fill>
DataResult<T> createRecord(Fill fill, const QString& logPrefix, bool logLast) {
    std::optional<store::Realm> realm = openUserRealm();
    if (!realm)
        return DataError::failed;
    return createRecordIn<T>(*realm, fill, logPrefix, logLast, [](const T&) { return true; });
}

} // namespace

const QString& realmURL() {
    static const QString url =
        QStringLiteral("realms://") + QStringLiteral(CORV_SYNC_HOST) + QStringLiteral("/~/ZiZov");
    return url;
}

const QString& authServerURL() {
    static const QString url = QStringLiteral("https://") + QStringLiteral(CORV_SYNC_HOST);
    return url;
}

std::optional<store::Realm> openUserRealm() {
    const std::shared_ptr<syncclient::SyncUser> user = syncclient::SyncUser::current();
    if (!user)
        return std::nullopt;
    store::Configuration config = user->configuration(realmURL());
    config.objectTypes = {&ClientItem::schema(), &TaskItem::schema()};
    store::Result<store::Realm> opened = store::Realm::open(config);
    if (!opened)
        return std::nullopt;
    return std::move(opened).value();
}

bool isUserRealmRestoring() {
    const std::optional<store::Realm> realm = openUserRealm();
    if (!realm)
        return false;
    const store::Result<bool> restoring = realm->isRestoring();
    return restoring && *restoring;
}

syncclient::RestoreObservation observeUserRealmRestore(RestoreHandler handler) {
    // One user is signed in at a time, with one database: every restore is of that one.
    return syncclient::observeRestores(
        [handler = std::move(handler)](const syncclient::RestoreNotice& notice) {
            handler(notice.restoring,
                    QStringList(notice.notRecovered.begin(), notice.notRecovered.end()));
        });
}

DataResult<ClientItem> createClient(const QString& name) {
    return createRecord<ClientItem>([&](ClientItem& c) { c.name = name; },
                                    QStringLiteral("new user item "), true);
}

DataResult<ClientItem> fetchClient(const QString& id) {
    return fetchRecord<ClientItem>(id);
}

DataChange updateClientName(const QString& id, const QString& name) {
    return updateRecord<ClientItem>(id, [&](ClientItem& c) { c.name = name; });
}

DataChange updateClientIndex(const QString& id, qint64 index) {
    return updateRecord<ClientItem>(id, [&](ClientItem& c) { c.index = index; });
}

DataChange deleteClient(const QString& id) {
    return deleteRecord<ClientItem>(id);
}

DataChange appendTaskToClient(const QString& clientId, const TaskItem& task) {
    return withRecord<ClientItem>(
        clientId, [&](store::Realm& realm, ClientItem& client) -> DataChange {
            bool appended = false;
            const bool committed = realm.write([&] { appended = client.tasks.append(task); });
            if (!committed || !appended)
                return DataError::failed;
            return {};
        });
}

DataResult<TaskItem> createTask(const QString& title) {
    return createRecord<TaskItem>([&](TaskItem& t) { t.title = title; },
                                  QStringLiteral("new task item "), false);
}

DataResult<TaskItem> createTaskInClient(const QString& clientId, const QString& title) {
    return withRecord<ClientItem>(clientId, [&](store::Realm& realm, ClientItem& client) {
        return createRecordIn<TaskItem>(
            realm, [&](TaskItem& t) { t.title = title; }, QStringLiteral("new task item "), false,
            [&](const TaskItem& task) { return client.tasks.append(task); });
    });
}

DataResult<TaskItem> fetchTask(const QString& id) {
    return fetchRecord<TaskItem>(id);
}

DataChange updateTaskTitle(const QString& id, const QString& title) {
    return updateRecord<TaskItem>(id, [&](TaskItem& t) { t.title = title; });
}

DataChange updateTaskIndex(const QString& id, qint64 index) {
    return updateRecord<TaskItem>(id, [&](TaskItem& t) { t.index = index; });
}

DataChange updateTaskDone(const QString& id, bool done) {
    return updateRecord<TaskItem>(id, [&](TaskItem& t) { t.done = done; });
}

DataChange updateTaskMemo(const QString& id, const QString& memo) {
    return updateRecord<TaskItem>(id, [&](TaskItem& t) { t.memo = memo; });
}

DataChange updateTaskWorkSpaceUrl(const QString& id, const QString& url) {
    return updateRecord<TaskItem>(id, [&](TaskItem& t) { t.workSpaceUrl = url; });
}

DataChange updateTaskDeadLine(const QString& id, const std::optional<QDateTime>& deadLine) {
    // An invalid date would be stored as the epoch, a deadline nobody set; one outside the years
    // 1 to 9999 would be refused by the sync server and has no day count or printed form.
    if (deadLine &&
        (!deadLine->isValid() || deadLine->toMSecsSinceEpoch() < syncprotocol::minDateMs ||
         deadLine->toMSecsSinceEpoch() > syncprotocol::maxDateMs))
        return DataError::invalidValue;
    return updateRecord<TaskItem>(id, [&](TaskItem& t) { t.deadLine = deadLine; });
}

DataChange deleteTask(const QString& id) {
    return deleteRecord<TaskItem>(id);
}

int countUndoneTasks(const QString& clientId) {
    const DataResult<ClientItem> client = fetchClient(clientId);
    if (!client)
        return 0;
    return int(client->tasks.filter(QStringLiteral("done == %@"), false).count());
}

std::optional<int> daysToNearestDeadline(const QString& clientId) {
    const DataResult<ClientItem> client = fetchClient(clientId);
    if (!client)
        return std::nullopt;
    const store::Result<std::optional<TaskItem>> found =
        client->tasks.filter(QStringLiteral("done == %@ AND deadLine != nil"), false)
            .sorted(QStringLiteral("deadLine"), true)
            .first();
    const std::optional<TaskItem> nearest = found ? *found : std::nullopt;
    if (!nearest || !nearest->deadLine)
        return std::nullopt;
    return remainingDays(*nearest->deadLine);
}
