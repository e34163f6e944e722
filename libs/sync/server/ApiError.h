#pragma once

#include <string>

namespace syncserver {

// A refusal as the client sees it: an HTTP status, a stable code from
// syncprotocol::error and a sentence for people.
struct ApiError {
    int status = 400;
    std::string code;
    std::string message;
    int retryAfterSeconds = 0; // > 0 only for rate limiting
};

} // namespace syncserver
