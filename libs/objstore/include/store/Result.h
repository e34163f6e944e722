#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace store {

// Why a call failed; converts to a failed Result of any type.
struct Failure {
    QString error;
};

// The outcome of a call that can fail: its value, or the reason it failed. "Not there" is a
// value (an empty optional, an empty vector), never a failure, so a caller can always tell a
// missing record from a database it could not read.
template <class T> class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure failure) : error_(std::move(failure.error)) {
        if (error_.isEmpty())
            error_ = QStringLiteral("failed");
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    // Only on success.
    T& value() & { return *value_; }
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }
    T&& operator*() && { return std::move(*value_); }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    // The value, or `fallback` where the call failed (for callers to whom both mean the same).
    T value_or(T fallback) const& { return value_ ? *value_ : std::move(fallback); }
    // Empty on success.
    const QString& error() const { return error_; }

private:
    std::optional<T> value_;
    QString error_;
};

// For calls that give nothing back but can fail (writes). It converts to bool implicitly, as
// these calls answered with a bool before they carried their error.
template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : error_(std::move(failure.error)), failed_(true) {
        if (error_.isEmpty())
            error_ = QStringLiteral("failed");
    }

    bool ok() const { return !failed_; }
    operator bool() const { return ok(); } // NOLINT(google-explicit-constructor)
    const QString& error() const { return error_; }

private:
    QString error_;
    bool failed_ = false;
};

} // namespace store
