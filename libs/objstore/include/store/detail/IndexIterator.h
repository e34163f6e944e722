#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace store::detail {

// Iterates a container that reads its records by position, a chunk of them at a time through
// the container's records(first, count), so that a pass over many records costs a few queries
// instead of one per record. A dereferenced record stays valid until the iterator moves on.
// When a chunk cannot be read (the read failed, or the container shrank under the iteration)
// the iteration ends there; the container's isValid() tells a failed read from a shrunk one.
template <class Container, class T> class IndexIterator {
public:
    static constexpr std::size_t chunkSize = 512;

    IndexIterator(const Container* container, std::size_t i, std::size_t end)
        : container_(container), i_(i), end_(end) {
        if (i_ < end_)
            load();
    }
    const T& operator*() const {
        if (!chunk_ || i_ - chunk_->first >= chunk_->records.size())
            return none();
        return chunk_->records[i_ - chunk_->first];
    }
    const T* operator->() const { return &**this; }
    IndexIterator& operator++() {
        ++i_;
        if (i_ < end_ && i_ - chunk_->first >= chunk_->records.size())
            load();
        return *this;
    }
    // Every finished iterator equals every other: an iteration that ended early meets an end()
    // taken after the container changed.
    bool operator==(const IndexIterator& other) const {
        return (i_ >= end_ && other.i_ >= other.end_) || i_ == other.i_;
    }
    bool operator!=(const IndexIterator& other) const { return !(*this == other); }

private:
    struct Chunk {
        std::size_t first = 0;
        std::vector<T> records;
    };
    static const T& none() {
        static const T empty;
        return empty;
    }
    void load() {
        if (!chunk_)
            chunk_ = std::make_shared<Chunk>();
        chunk_->first = i_;
        chunk_->records = container_->records(i_, chunkSize);
        if (chunk_->records.empty())
            i_ = end_;
    }

    const Container* container_;
    std::size_t i_;
    std::size_t end_;
    std::shared_ptr<Chunk> chunk_;
};

} // namespace store::detail
