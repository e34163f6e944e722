/*
 * Turns the HTTP responses of the sign-in and document services into Error values. Both public
 * functions start from failureOf, which sorts a response three ways: success, an Error for a
 * transport failure or an unreadable answer, or the service's own {"error":…} explanation. An
 * explanation is then mapped to an error code. The sign-in side uses the code at the start of the
 * message; the document side uses the status field.
 */
#include "ServiceErrors.h"

#include <nlohmann/json.hpp>

namespace fb {

namespace {

struct ServiceError {
    QString message;
    QString status;
};

// Both services answer a failure with {"error":{"code","message","status"}}.
std::optional<ServiceError> serviceErrorOf(const QByteArray& body) {
    // Parsing without exceptions gives a discarded value for malformed JSON, which fails the
    // object test below; an empty or non-JSON body therefore gives nullopt.
    const auto json =
        nlohmann::json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (!json.is_object() || !json.contains("error") || !json["error"].is_object())
        return std::nullopt;
    const auto& error = json["error"];
    ServiceError result;
    // A missing or non-string message or status stays empty.
    if (error.contains("message") && error["message"].is_string())
        result.message = QString::fromStdString(error["message"].get<std::string>());
    if (error.contains("status") && error["status"].is_string())
        result.status = QString::fromStdString(error["status"].get<std::string>());
    return result;
}

std::optional<Error> transportErrorOf(const HttpResponse& response) {
    // Checked before the status, since a timed-out request also has status 0.
    if (response.timedOut)
        return Error(Error::Code::Timeout,
                     QStringLiteral("The service did not answer in time (%1).")
                         .arg(response.transportError));
    if (response.status == 0)
        return Error(
            Error::Code::Network,
            QStringLiteral("The service could not be reached (%1).").arg(response.transportError));
    return std::nullopt;
}

// What both services' failures have in common: a transport error or an
// unreadable answer is an Error already; otherwise the service explained itself.
struct Failure {
    std::optional<Error> error;
    ServiceError explained;
};

// For example, HTTP 503 with an HTML body for "document" gives InvalidResponse "The document
// service answered HTTP 503 without an explanation."; any 2xx gives nullopt, whatever the body
// holds.
std::optional<Failure> failureOf(const HttpResponse& response, const QString& service) {
    if (auto transport = transportErrorOf(response))
        return Failure{transport, {}};
    if (response.status >= 200 && response.status < 300)
        return std::nullopt;
    if (auto explained = serviceErrorOf(response.body))
        return Failure{std::nullopt, *explained};
    return Failure{Error(Error::Code::InvalidResponse,
                         QStringLiteral("The %1 service answered HTTP %2 without an explanation.")
                             .arg(service)
                             .arg(response.status)),
                   {}};
}

struct AuthCode {
    const char* code;
    Error::Code errorCode;
    const char* description;
};

// Codes are matched exactly against the part of the message before its first colon; several codes
// share UserTokenExpired, and every one of them asks the user to sign in again.
constexpr AuthCode kAuthCodes[] = {
    {"INVALID_PASSWORD", Error::Code::WrongPassword, "The password is wrong."},
    {"EMAIL_NOT_FOUND", Error::Code::UserNotFound, "No account has this e-mail address."},
    {"INVALID_LOGIN_CREDENTIALS", Error::Code::InvalidCredential,
     "The e-mail address or the password is wrong."},
    {"INVALID_EMAIL", Error::Code::InvalidEmail, "The e-mail address is malformed."},
    {"MISSING_EMAIL", Error::Code::InvalidEmail, "The e-mail address is missing."},
    {"MISSING_PASSWORD", Error::Code::WrongPassword, "The password is missing."},
    {"USER_DISABLED", Error::Code::UserDisabled, "This account has been disabled."},
    {"TOO_MANY_ATTEMPTS_TRY_LATER", Error::Code::TooManyRequests,
     "Too many attempts: try again later."},
    {"USER_NOT_FOUND", Error::Code::UserTokenExpired,
     "The account no longer exists: sign in again."},
    {"TOKEN_EXPIRED", Error::Code::UserTokenExpired, "The sign-in has expired: sign in again."},
    {"INVALID_REFRESH_TOKEN", Error::Code::UserTokenExpired,
     "The stored sign-in is no longer valid: sign in again."},
    {"INVALID_ID_TOKEN", Error::Code::UserTokenExpired,
     "The sign-in is no longer valid: sign in again."},
    {"CREDENTIAL_TOO_OLD_LOGIN_AGAIN", Error::Code::UserTokenExpired,
     "The sign-in is too old: sign in again."},
};

} // namespace

std::optional<Error> authErrorOf(const HttpResponse& response) {
    const auto failure = failureOf(response, QStringLiteral("sign-in"));
    // No failure (HTTP 2xx) gives nullopt; a failure that is already an Error is returned as it
    // is.
    if (!failure || failure->error)
        return failure ? failure->error : std::nullopt;
    const ServiceError* error = &failure->explained;
    // Messages look like "WEAK_PASSWORD : Password should be at least 6 characters".
    const QString code = error->message.section(QLatin1Char(':'), 0, 0).trimmed();
    for (const auto& known : kAuthCodes) {
        if (code == QLatin1String(known.code))
            return Error(known.errorCode, QString::fromUtf8(known.description), code);
    }
    return Error(Error::Code::Service,
                 QStringLiteral("The sign-in service refused the request: %1.").arg(error->message),
                 code);
}

std::optional<Error> firestoreErrorOf(const HttpResponse& response) {
    const auto failure = failureOf(response, QStringLiteral("document"));
    if (!failure || failure->error)
        return failure ? failure->error : std::nullopt;
    const ServiceError* error = &failure->explained;
    // simplified turns runs of whitespace and line breaks in the service's message into single
    // spaces.
    const QString detail = error->message.simplified();
    // An unauthenticated request is reported the same way as a forbidden one.
    if (error->status == QLatin1String("PERMISSION_DENIED") ||
        error->status == QLatin1String("UNAUTHENTICATED"))
        return Error(Error::Code::PermissionDenied,
                     QStringLiteral("Missing or insufficient permissions (%1).").arg(detail),
                     error->status);
    if (error->status == QLatin1String("INVALID_ARGUMENT"))
        return Error(Error::Code::InvalidArgument,
                     QStringLiteral("The document service refused the request: %1.").arg(detail),
                     error->status);
    // The HTTP code stands in for an empty status: status "" with HTTP 500 and message "boom" ends
    // in ": boom (500).".
    return Error(Error::Code::Service,
                 QStringLiteral("The document service refused the request: %1 (%2).")
                     .arg(detail, error->status.isEmpty() ? QString::number(response.status)
                                                          : error->status),
                 error->status);
}

} // namespace fb
