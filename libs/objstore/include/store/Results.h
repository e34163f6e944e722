#pragma once

#include "store/Result.h"
#include "store/detail/IndexIterator.h"
#include "store/detail/ResultsBase.h"

#include <QVariant>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace store {

// One key of a sort over several fields.
struct SortDescriptor {
    QString keyPath;
    bool ascending = true;
};

// A live query result of records of class T. Every read reflects the latest committed state of
// the database (and the current write transaction's own changes). Errors are values, never
// exceptions: an invalid query gives a Results with isValid() false that holds nothing, and
// at() out of range gives a default-constructed, unmanaged T. A read that fails (the database
// could not be read) also reads as nothing, and turns isValid() false with error() saying why
// until a later read succeeds: check isValid() after counting or iterating when an empty answer
// matters.
template <class T> class Results : public detail::ResultsBase {
public:
    Results() : ResultsBase(ResultsBase::failed(QStringLiteral("no database"))) {}
    explicit Results(ResultsBase base) : ResultsBase(std::move(base)) {}

    T at(std::size_t i) const {
        T record;
        readAt(i, record);
        return record;
    }
    T operator[](std::size_t i) const { return at(i); }
    // The records at positions [first, first + count), fewer at the end, read with one query.
    std::vector<T> records(std::size_t first, std::size_t count) const {
        struct Sink final : detail::RecordSlots {
            std::vector<T> filled;
            void resize(std::size_t n) override { filled.resize(n); }
            Object& at(std::size_t k) override { return filled[k]; }
        } sink;
        readRange(first, count, sink);
        return std::move(sink.filled);
    }
    // The first record, an empty optional when there is none, or the failure of the read.
    Result<std::optional<T>> first() const {
        T record;
        bool found = false;
        if (!readFirst(record, found))
            return Failure{error()};
        if (!found)
            return std::optional<T>();
        return std::optional<T>(std::move(record));
    }

    // NSPredicate-style: comparisons = == != < <= > >=, contains / beginswith (with [c] to fold
    // case for every Unicode letter; canonically equivalent forms, such as a letter with its
    // accent as one character or followed by a combining accent, are equal; % and _ match
    // literally), AND OR NOT, parentheses, %@ placeholders (bound, never pasted into SQL), YES NO
    // TRUE FALSE, nil NULL, numbers and quoted strings. A further filter on a filtered result
    // narrows it (AND).
    template <class... Args> Results filter(const QString& predicate, Args&&... arguments) const {
        return Results(
            filteredBy(predicate, QVariantList{QVariant(std::forward<Args>(arguments))...}));
    }
    // Replaces any earlier sort; ties keep the database's order.
    Results sorted(const QString& keyPath, bool ascending = true) const {
        return Results(sortedBy(keyPath, ascending));
    }
    // Replaces any earlier sort: by the first key, equal values by the next, and so on.
    Results sorted(const std::vector<SortDescriptor>& keys) const {
        std::vector<std::pair<QString, bool>> plain;
        for (const SortDescriptor& key : keys)
            plain.emplace_back(key.keyPath, key.ascending);
        return Results(sortedBy(plain));
    }

    using iterator = detail::IndexIterator<Results, T>;
    iterator begin() const { return iterator(this, 0, size()); }
    iterator end() const {
        const std::size_t n = size();
        return iterator(this, n, n);
    }
};

} // namespace store
