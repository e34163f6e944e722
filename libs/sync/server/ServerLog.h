#pragma once

#include <string>

namespace syncserver {

// Writes one time-stamped line to standard error; safe from any thread.
// Control characters (CR, LF, the rest of C0, DEL, the C1 controls with NEL,
// and the line and paragraph separators) and backslashes in `text` are
// escaped, so no value a client sends can start a line of its own, whatever
// reads the log.
void logLine(const std::string& text);

// `text` with control characters written as \n, \r, \t or \xHH, the UTF-8
// encoded ones (U+0080 to U+009F, U+2028, U+2029) as \uHHHH, and
// backslashes doubled.
std::string escapeControlCharacters(const std::string& text);

} // namespace syncserver
