/*
 * Declares the store schemas of the Board and Card records and gives tests data-access helpers
 * that act on the synced database of whichever user is current. Each helper opens the database
 * anew through openSyncedRealm, looks records up by id and makes its change inside one write
 * transaction, reporting failure as nullopt or false. servedSchemaArguments writes a schema file
 * with the same classes once per process, for the server's command line.
 */
#include "SyncRecords.h"

#include <client/SyncUser.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

const store::ObjectSchema& Board::schema() {
    static const store::ObjectSchema schema(
        "Board", "id",
        {store::prop("id", &Board::id), store::prop("name", &Board::name),
         store::prop("index", &Board::index), store::prop("cards", &Board::cards)});
    return schema;
}

const store::ObjectSchema& Card::schema() {
    static const store::ObjectSchema schema(
        "Card", "id",
        {store::prop("id", &Card::id), store::prop("title", &Card::title),
         store::prop("index", &Card::index), store::prop("done", &Card::done),
         store::prop("memo", &Card::memo), store::prop("due", &Card::due),
         store::prop("link", &Card::link),
         store::linkingObjects("boards", &Card::boards, "cards")});
    return schema;
}

namespace synctest {

QStringList servedSchemaArguments() {
    // One file for the whole test process, written on first use.
    static QTemporaryDir dir;
    // The lambda runs once, on the first call; when the file cannot be opened the path is returned
    // all the same.
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("schema.json"));
        QFile out(file);
        if (out.open(QIODevice::WriteOnly)) {
            // Lists the same classes and fields as the two schemas above, with Board's cards as a
            // list of Card.
            out.write(R"({"classes": [
  {"name": "Board", "fields": {"id": "key", "name": "string", "index": "int"},
   "list": {"name": "cards", "target": "Card"}},
  {"name": "Card", "fields": {"id": "key", "title": "string", "index": "int", "done": "bool",
   "memo": "string", "due": "optional_date", "link": "string"}}
]})");
        }
        return file;
    }();
    return {QStringLiteral("--schema"), path};
}

namespace {

template <class T> std::optional<T> findById(const store::Realm& realm, const QString& id) {
    store::Result<std::optional<T>> found =
        realm.objects<T>().filter(QStringLiteral("id = %@"), id).first();
    // Gives nullopt both when the query failed and when no record has this id.
    return found ? *std::move(found) : std::nullopt;
}

template <class T, class Fill> std::optional<T> create(Fill fill) {
    std::optional<store::Realm> realm = openSyncedRealm();
    if (!realm)
        return std::nullopt;
    T record;
    // New ids are uppercase UUIDs without braces.
    record.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    fill(record);
    // Sorted by index in descending order, so first() is the current highest index.
    const store::Result<std::optional<T>> last =
        realm->objects<T>().sorted(QStringLiteral("index"), false).first();
    if (!last)
        return std::nullopt;
    // One past the highest index, or 1 for the first record; e.g. cards at 1, 2 and 5 give 6.
    record.index = last->has_value() ? (*last)->index + 1 : 1;
    bool added = false;
    // Both the commit and the add must succeed for the record to be returned.
    const bool committed = realm->write([&] { added = realm->add(record); });
    if (!committed || !added)
        return std::nullopt;
    return record;
}

template <class T> std::optional<T> fetch(const QString& id) {
    std::optional<store::Realm> realm = openSyncedRealm();
    return realm ? findById<T>(*realm, id) : std::nullopt;
}

template <class T> bool update(const QString& id, const std::function<void(T&)>& change) {
    std::optional<store::Realm> realm = openSyncedRealm();
    std::optional<T> record = realm ? findById<T>(*realm, id) : std::nullopt;
    if (!record)
        return false;
    bool added = false;
    // The change is applied to the fetched copy, which is then written back with the modified
    // policy inside the same transaction.
    const bool committed = realm->write([&] {
        change(*record);
        added = realm->add(*record, store::UpdatePolicy::modified);
    });
    return committed && added;
}

} // namespace

const QString& syncedRealmURL() {
    static const QString url = QStringLiteral("realms://sync.test/~/ZiZov");
    return url;
}

std::optional<store::Realm> openSyncedRealm() {
    const std::shared_ptr<syncclient::SyncUser> user = syncclient::SyncUser::current();
    // Without a current user there is no database to open.
    if (!user)
        return std::nullopt;
    store::Configuration config = user->configuration(syncedRealmURL());
    // Only Board and Card are opened, the classes the served schema lists.
    config.objectTypes = {&Board::schema(), &Card::schema()};
    store::Result<store::Realm> realm = store::Realm::open(config);
    if (!realm)
        return std::nullopt;
    return *std::move(realm);
}

std::optional<Board> createBoard(const QString& name) {
    return create<Board>([&](Board& board) { board.name = name; });
}

std::optional<Card> createCard(const QString& title) {
    return create<Card>([&](Card& card) { card.title = title; });
}

std::optional<Board> fetchBoard(const QString& id) {
    return fetch<Board>(id);
}

std::optional<Card> fetchCard(const QString& id) {
    return fetch<Card>(id);
}

bool appendCard(const QString& boardId, const Card& card) {
    std::optional<store::Realm> realm = openSyncedRealm();
    std::optional<Board> board = realm ? findById<Board>(*realm, boardId) : std::nullopt;
    if (!board)
        return false;
    bool appended = false;
    // The card is appended as given to the board's list inside one transaction.
    const bool committed = realm->write([&] { appended = board->cards.append(card); });
    return committed && appended;
}

bool updateBoard(const QString& id, const std::function<void(Board&)>& change) {
    return update<Board>(id, change);
}

bool updateCard(const QString& id, const std::function<void(Card&)>& change) {
    return update<Card>(id, change);
}

bool deleteBoard(const QString& id) {
    std::optional<store::Realm> realm = openSyncedRealm();
    std::optional<Board> board = realm ? findById<Board>(*realm, id) : std::nullopt;
    if (!board)
        return false;
    bool removed = false;
    const bool committed =
        realm->write([&] { removed = realm->remove(board->cards) && realm->remove(*board); });
    return committed && removed;
}

bool deleteCard(const QString& id) {
    std::optional<store::Realm> realm = openSyncedRealm();
    std::optional<Card> card = realm ? findById<Card>(*realm, id) : std::nullopt;
    if (!card)
        return false;
    bool removed = false;
    // Only the card is removed.
    const bool committed = realm->write([&] { removed = realm->remove(*card); });
    return committed && removed;
}

} // namespace synctest
