#pragma once

#include <QString>

namespace syncclient {

// What a sync login presents: a user name and a password, and whether the
// account is to be created first.
struct SyncCredentials {
    QString userName;
    QString password;
    bool registerUser = false;

    static SyncCredentials usernamePassword(const QString& userName, const QString& password,
                                            bool registerUser) {
        return {userName, password, registerUser};
    }
};

} // namespace syncclient
