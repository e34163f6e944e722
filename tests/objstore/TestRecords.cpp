/*
 * Builds the schemas of Book and Shelf once each, as function-local statics made on first call, so
 * every configuration points at the same two objects. It also has two helpers: one gives a
 * configuration naming both classes for a file path, and one gives a book filled in from its
 * arguments.
 */
#include "TestRecords.h"

const store::ObjectSchema& Book::schema() {
    // The "shelves" entry is a backlink filled from Shelf's "books" list, not a stored column.
    static const store::ObjectSchema schema(
        "Book", "id",
        {store::prop("id", &Book::id), store::prop("title", &Book::title),
         store::prop("pages", &Book::pages), store::prop("read", &Book::read),
         store::prop("due", &Book::due),
         store::linkingObjects("shelves", &Book::shelves, "books")});
    return schema;
}

const store::ObjectSchema& Shelf::schema() {
    static const store::ObjectSchema schema(
        "Shelf", "id",
        {store::prop("id", &Shelf::id), store::prop("label", &Shelf::label),
         store::prop("rank", &Shelf::rank), store::prop("books", &Shelf::books)});
    return schema;
}

store::Configuration libraryConfig(const QString& path) {
    store::Configuration config;
    config.path = path;
    config.objectTypes = {&Shelf::schema(), &Book::schema()};
    return config;
}

// Fields not passed here, such as due and shelves, keep their defaults from the class.
Book makeBook(const QString& id, const QString& title, qint64 pages, bool read) {
    Book book;
    book.id = id;
    book.title = title;
    book.pages = pages;
    book.read = read;
    return book;
}
