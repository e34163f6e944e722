#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace store::detail {

// Iterates a container that reads its records by position, a chunk of them at a time through
// the container's records(first, count), so that a pass over many records costs a few queries
// instead of one per record. A dereferenced record stays valid until the iterator moves on.
template <class Container, class T> class IndexIterator {
public:
    static constexpr std::size_t chunkSize = 512;

    IndexIterator(const Container* container, std::size_t i) : container_(container), i_(i) {}
    const T& operator*() const {
        if (!chunk_ || i_ < chunk_->first || i_ - chunk_->first >= chunk_->records.size()) {
            if (!chunk_)
                chunk_ = std::make_shared<Chunk>();
            chunk_->first = i_;
            chunk_->records = container_->records(i_, chunkSize);
        }
        // The container shrank under the iteration: an empty, unmanaged record.
        if (i_ - chunk_->first >= chunk_->records.size())
            return chunk_->none;
        return chunk_->records[i_ - chunk_->first];
    }
    const T* operator->() const { return &**this; }
    IndexIterator& operator++() {
        ++i_;
        return *this;
    }
    bool operator==(const IndexIterator& other) const { return i_ == other.i_; }
    bool operator!=(const IndexIterator& other) const { return i_ != other.i_; }

private:
    struct Chunk {
        std::size_t first = 0;
        std::vector<T> records;
        T none;
    };
    const Container* container_;
    std::size_t i_;
    mutable std::shared_ptr<Chunk> chunk_;
};

} // namespace store::detail
