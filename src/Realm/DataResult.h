#pragma once

#include <optional>
#include <utility>

// Why a data-access call has no result.
enum class DataError {
    notThere,     // no record has the given id
    invalidValue, // the value given cannot be stored (an invalid date); nothing was written
    failed,       // no signed-in sync user, the database could not be opened, or the write failed
};

// The outcome of a data-access call that can fail: its value, or why there is none. Tests true
// when there is a value; a change (T = void) tests true when it was stored.
template <class T> class [[nodiscard]] DataResult {
public:
    DataResult(T value) : value_(std::move(value)) {}
    DataResult(DataError error) : error_(error) {}

    bool has_value() const { return value_.has_value(); }
    explicit operator bool() const { return has_value(); }
    // The error; meaningful only without a value.
    DataError error() const { return error_; }
    bool notThere() const { return !has_value() && error_ == DataError::notThere; }
    bool failed() const { return !has_value() && error_ == DataError::failed; }

    const T& operator*() const& { return *value_; }
    T& operator*() & { return *value_; }
    T&& operator*() && { return *std::move(value_); }
    const T* operator->() const { return &*value_; }
    T* operator->() { return &*value_; }
    T value_or(T fallback) const& { return value_.value_or(std::move(fallback)); }
    // The value alone, for callers to whom "not there" and "failed" mean the same.
    const std::optional<T>& optional() const& { return value_; }
    std::optional<T> optional() && { return std::move(value_); }

private:
    std::optional<T> value_;
    DataError error_ = DataError::failed;
};

template <> class [[nodiscard]] DataResult<void> {
public:
    DataResult() = default;
    DataResult(DataError error) : ok_(false), error_(error) {}

    bool has_value() const { return ok_; }
    explicit operator bool() const { return ok_; }
    DataError error() const { return error_; }
    bool notThere() const { return !ok_ && error_ == DataError::notThere; }
    bool failed() const { return !ok_ && error_ == DataError::failed; }

private:
    bool ok_ = true;
    DataError error_ = DataError::failed;
};

using DataChange = DataResult<void>;
