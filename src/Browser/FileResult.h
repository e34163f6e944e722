#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace browserfs {

// Why a file-system step did not happen. The caller needs more than "failed": a missing item
// is not the same answer as a taken name (which brings the conflict sheet) or a refused name.
enum class FileErrorKind {
    notFound,      // the item (or the folder) is not there
    alreadyExists, // the name is taken; nothing was replaced
    invalidName,   // a name that cannot be one file name here
    intoItself,    // a folder moved into itself, or onto an item that holds the moved item
    failed,        // anything else the system refused; see the text
};

struct FileError {
    FileErrorKind kind = FileErrorKind::failed;
    QString text; // a sentence for the log or an alert, naming the item and the system's reason
};

// The outcome of one step: a value, or the error with its text. Nothing is thrown.
template <typename T> class [[nodiscard]] FileResult {
public:
    FileResult(T value) : m_value(std::move(value)) {}
    FileResult(FileError error) : m_error(std::move(error)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return *m_value; }
    T&& value() && { return std::move(*m_value); }
    const FileError& error() const { return m_error; }
    bool is(FileErrorKind kind) const { return !ok() && m_error.kind == kind; }

private:
    std::optional<T> m_value;
    FileError m_error;
};

template <> class [[nodiscard]] FileResult<void> {
public:
    FileResult() = default;
    FileResult(FileError error) : m_failed(true), m_error(std::move(error)) {}

    bool ok() const { return !m_failed; }
    explicit operator bool() const { return ok(); }
    const FileError& error() const { return m_error; }
    bool is(FileErrorKind kind) const { return !ok() && m_error.kind == kind; }

private:
    bool m_failed = false;
    FileError m_error;
};

} // namespace browserfs
