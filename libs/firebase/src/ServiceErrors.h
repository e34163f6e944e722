#pragma once

#include "HttpClient.h"

#include <firebase/Error.h>

#include <optional>

namespace fb {

// The error that a failed request to the sign-in service stands for, or
// nullopt when the request succeeded (HTTP 2xx).
std::optional<Error> authErrorOf(const HttpResponse& response);
// The same for the document service.
std::optional<Error> firestoreErrorOf(const HttpResponse& response);

} // namespace fb
