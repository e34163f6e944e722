#pragma once

#include <string>

namespace syncserver {

// Writes one time-stamped line to standard error; safe from any thread.
void logLine(const std::string& text);

} // namespace syncserver
