/*
 * Carries a code, a description and the service's own status code, and sorts failures into two
 * groups: bad sign-in credentials, and transient failures such as network, timeout, throttling or
 * an unavailable service, which the Firestore listeners retry.
 */
#include <firebase/Error.h>

namespace fb {

Error::Error(Code code, QString description, QString serviceCode)
    : code_(code), description_(std::move(description)), serviceCode_(std::move(serviceCode)) {}

bool Error::isWrongCredentials() const {
    return code_ == Code::WrongPassword || code_ == Code::UserNotFound ||
           code_ == Code::InvalidCredential;
}

bool Error::isTransient() const {
    return code_ == Code::Network || code_ == Code::Timeout || code_ == Code::TooManyRequests ||
           serviceCode_ == QLatin1String("UNAVAILABLE") ||
           serviceCode_ == QLatin1String("DEADLINE_EXCEEDED");
}

} // namespace fb
