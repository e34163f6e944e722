#pragma once

#include <firebase/Error.h>

#include <QByteArray>
#include <QString>

#include <optional>

namespace fb {

// A small secret in a file that only its owner may read: the file has mode
// 0600 and its folder 0700, made so before anything is written.
class SecretFile {
public:
    explicit SecretFile(QString path);

    // nullopt and no error when the file does not exist.
    std::optional<QByteArray> read(std::optional<Error>* error) const;
    std::optional<Error> write(const QByteArray& secret) const;
    // Removing a file that is not there succeeds.
    std::optional<Error> remove() const;

private:
    QString path_;
};

} // namespace fb
