#pragma once

#include <store/ObjectSchema.h>
#include <store/Realm.h>

#include <QDateTime>
#include <QString>

#include <optional>

class Shelf;

// A small pair of record classes with a list and its backlink, for the store's own tests.
class Book : public store::Object {
public:
    QString id;
    QString title;
    qint64 pages = 0;
    bool read = false;
    std::optional<QDateTime> due;
    store::LinkingObjects<Shelf> shelves;

    static const store::ObjectSchema& schema();
};

class Shelf : public store::Object {
public:
    QString id;
    QString label;
    qint64 rank = 0;
    store::List<Book> books;

    static const store::ObjectSchema& schema();
};

store::Configuration libraryConfig(const QString& path);
Book makeBook(const QString& id, const QString& title, qint64 pages = 0, bool read = false);
