#pragma once

#include "store/Results.h"
#include "store/detail/IndexIterator.h"
#include "store/detail/ListBase.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace store {

// A record's ordered to-many list. Before the record is added it is a plain vector of the items
// it will be added with; afterwards it is the database list: reads are live, and append/remove
// must run inside a write (they fail otherwise, and a failure inside a write rolls it back). A
// record appears at most once in a list: appending one that is there already moves it to the end.
template <class T> class List : public detail::ListBase {
public:
    std::size_t size() const { return isManaged() ? managedItems().size() : items_.size(); }
    std::size_t count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    T at(std::size_t i) const {
        if (isManaged())
            return Results<T>(managedItems()).at(i);
        return i < items_.size() ? items_[i] : T{};
    }
    T operator[](std::size_t i) const { return at(i); }
    std::vector<T> records(std::size_t first, std::size_t count) const {
        if (isManaged())
            return Results<T>(managedItems()).records(first, count);
        if (first >= items_.size())
            return {};
        const std::size_t end = first + std::min(count, items_.size() - first);
        return std::vector<T>(items_.begin() + static_cast<std::ptrdiff_t>(first),
                              items_.begin() + static_cast<std::ptrdiff_t>(end));
    }

    // A managed list looks `item` up by primary key and adds it first when the database lacks it.
    Result<void> append(const T& item) {
        if (isManaged()) {
            T copy = item;
            return appendManaged(copy, T::schema());
        }
        items_.push_back(item);
        return {};
    }
    Result<void> remove(std::size_t position) {
        if (isManaged())
            return removeManaged(position);
        if (position >= items_.size())
            return Failure{QStringLiteral("list position %1 is beyond the end").arg(position)};
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
        return {};
    }

    // Queries over a managed list (in list order unless sorted); over an unmanaged list they
    // give an invalid Results.
    Results<T> results() const {
        if (!isManaged())
            return Results<T>(
                detail::ResultsBase::failed(QStringLiteral("the list is not managed")));
        return Results<T>(managedItems());
    }
    template <class... Args>
    Results<T> filter(const QString& predicate, Args&&... arguments) const {
        return results().filter(predicate, std::forward<Args>(arguments)...);
    }
    Results<T> sorted(const QString& keyPath, bool ascending = true) const {
        return results().sorted(keyPath, ascending);
    }
    Results<T> sorted(const std::vector<SortDescriptor>& keys) const {
        return results().sorted(keys);
    }

    using iterator = detail::IndexIterator<List, T>;
    iterator begin() const { return iterator(this, 0, size()); }
    iterator end() const {
        const std::size_t n = size();
        return iterator(this, n, n);
    }

protected:
    std::size_t unmanagedCount() const override { return items_.size(); }
    Object& unmanagedAt(std::size_t i) override { return items_[i]; }
    void clearUnmanaged() override { items_.clear(); }

private:
    std::vector<T> items_;
};

} // namespace store
