/*
 * Holds a user's uid, e-mail address and whether that address is verified.
 */
#include <firebase/User.h>

namespace fb {

User::User(QString uid, QString email, bool emailVerified)
    : uid_(std::move(uid)), email_(std::move(email)), emailVerified_(emailVerified) {}

} // namespace fb
