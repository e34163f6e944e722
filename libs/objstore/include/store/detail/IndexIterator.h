#pragma once

#include <cstddef>

namespace store::detail {

// Iterates a container that reads its records by position; yields records by value.
template <class Container, class T> class IndexIterator {
public:
    IndexIterator(const Container* container, std::size_t i) : container_(container), i_(i) {}
    T operator*() const { return container_->at(i_); }
    IndexIterator& operator++() {
        ++i_;
        return *this;
    }
    bool operator==(const IndexIterator& other) const { return i_ == other.i_; }
    bool operator!=(const IndexIterator& other) const { return i_ != other.i_; }

private:
    const Container* container_;
    std::size_t i_;
};

} // namespace store::detail
