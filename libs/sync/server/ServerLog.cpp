#include "ServerLog.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace syncserver {

namespace {

// Characters that end a line, reorder or hide text in some reader of the log: the controls,
// the format characters (bidi overrides and isolates, zero widths, the byte order mark, tags)
// and the line and paragraph separators.
bool escaped(UChar32 c) {
    switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
        return true;
    default:
        return false;
    }
}

} // namespace

std::string escapeControlCharacters(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    const auto hex = [&out](unsigned value, int width) {
        for (int shift = 4 * (width - 1); shift >= 0; shift -= 4)
            out += digits[(value >> shift) & 0xf];
    };
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c >= 0 && c < 0x80 && escaped(c)) {
            out += "\\x";
            hex(static_cast<unsigned>(c), 2);
        } else if (c >= 0 && c <= 0xffff && escaped(c)) {
            out += "\\u";
            hex(static_cast<unsigned>(c), 4);
        } else if (c > 0xffff && escaped(c)) {
            out += "\\U";
            hex(static_cast<unsigned>(c), 8);
        } else {
            // Ordinary characters, and bytes that are no UTF-8, as they came.
            out.append(text, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
        }
    }
    return out;
}

void logLine(const std::string& text) {
    const std::string line = escapeControlCharacters(text);
    static std::mutex mutex;
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "%s.%03dZ corv-sync-server: %s\n", stamp, static_cast<int>(millis),
                 line.c_str());
    std::fflush(stderr);
}

} // namespace syncserver
