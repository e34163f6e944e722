#pragma once

#include <string>

namespace syncserver {

// Writes one time-stamped line to standard error; safe from any thread.
// Control characters (CR, LF, the rest of C0, DEL) and backslashes in `text`
// are escaped, so no value a client sends can start a line of its own.
void logLine(const std::string& text);

// `text` with control characters written as \n, \r, \t or \xHH and
// backslashes doubled.
std::string escapeControlCharacters(const std::string& text);

} // namespace syncserver
