#pragma once

#include <store/ObjectSchema.h>
#include <store/Realm.h>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Card;

// The sync tests' own record classes, shaped like any list of lists: boards that hold an
// ordered list of cards. The tests write them through the small functions below, each one
// write transaction on the current sync user's database.
class Board : public store::Object {
public:
    QString id;
    QString name;
    qint64 index = 0;
    store::List<Card> cards;

    static const store::ObjectSchema& schema();
};

class Card : public store::Object {
public:
    QString id;
    QString title;
    qint64 index = 0;
    bool done = false;
    QString memo;
    std::optional<QDateTime> due;
    QString link;
    store::LinkingObjects<Board> boards;

    static const store::ObjectSchema& schema();
};

namespace synctest {

// The address of the database the tests sync ("realms://<host>/~/ZiZov"; the host is not used to
// reach it).
const QString& syncedRealmURL();
// The arguments that make a test's sync server serve the classes above instead of the program's.
QStringList servedSchemaArguments();
// The current sync user's database with the classes above, or nullopt without a user.
std::optional<store::Realm> openSyncedRealm();

// A new board or card with a new id, placed after every other one of its class.
std::optional<Board> createBoard(const QString& name);
std::optional<Card> createCard(const QString& title);
std::optional<Board> fetchBoard(const QString& id);
std::optional<Card> fetchCard(const QString& id);
bool appendCard(const QString& boardId, const Card& card);
bool updateBoard(const QString& id, const std::function<void(Board&)>& change);
bool updateCard(const QString& id, const std::function<void(Card&)>& change);
// Deletes the board with every card of its list.
bool deleteBoard(const QString& id);
bool deleteCard(const QString& id);

} // namespace synctest
