#pragma once

#include <string>

namespace syncserver {

// Writes one time-stamped line to standard error; safe from any thread.
// Control characters, format characters (bidi overrides and isolates, zero
// widths, the byte order mark), the line and paragraph separators and
// backslashes in `text` are escaped, so no value a client sends can start a
// line of its own or disguise one, whatever reads the log.
void logLine(const std::string& text);

// `text` with control characters written as \n, \r, \t or \xHH, the other
// controls, format characters (Unicode category Cf) and line and paragraph
// separators as \uHHHH (\UHHHHHHHH beyond U+FFFF), and backslashes doubled.
// Bytes that are not UTF-8 are kept as they are.
std::string escapeControlCharacters(const std::string& text);

} // namespace syncserver
