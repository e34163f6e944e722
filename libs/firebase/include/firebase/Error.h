#pragma once

#include <QString>

namespace fb {

// What went wrong in a call to the sign-in or the document service.
class Error {
public:
    enum class Code {
        Network,           // the service could not be reached, or the connection broke
        Timeout,           // no answer within the request time-out
        InvalidResponse,   // an answer that could not be read
        WrongPassword,     // "INVALID_PASSWORD"
        UserNotFound,      // "EMAIL_NOT_FOUND"
        InvalidCredential, // "INVALID_LOGIN_CREDENTIALS": address or password wrong, not saying
                           // which
        InvalidEmail,      // "INVALID_EMAIL"
        UserDisabled,      // "USER_DISABLED"
        TooManyRequests,   // "TOO_MANY_ATTEMPTS_TRY_LATER"
        NotSignedIn,       // the call needs a signed-in user
        UserTokenExpired,  // the stored sign-in was refused: the user must sign in again
        PermissionDenied,  // the document's access rules refused the request
        InvalidArgument,   // the request carried something the service or this client cannot take
        Storage, // the signed-in user could not be stored on or removed from this computer
        Service, // any other refusal of the service
    };

    Error(Code code, QString description, QString serviceCode = {});

    Code code() const { return code_; }
    // One English sentence, for diagnostics.
    QString description() const { return description_; }
    // The service's own code ("INVALID_PASSWORD", "PERMISSION_DENIED"); empty for local failures.
    QString serviceCode() const { return serviceCode_; }

    // Wrong address or password, however the service words it.
    bool isWrongCredentials() const;
    // Worth trying again later: the service was unreachable, slow or briefly unavailable.
    bool isTransient() const;

private:
    Code code_;
    QString description_;
    QString serviceCode_;
};

} // namespace fb
