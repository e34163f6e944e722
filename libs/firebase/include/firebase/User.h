#pragma once

#include <QString>

namespace fb {

// The signed-in user of the sign-in service, as last read from it.
class User {
public:
    User() = default;
    User(QString uid, QString email, bool emailVerified);

    QString uid() const { return uid_; }
    QString email() const { return email_; }
    bool isEmailVerified() const { return emailVerified_; }

    bool operator==(const User&) const = default;

private:
    QString uid_;
    QString email_;
    bool emailVerified_ = false;
};

} // namespace fb
