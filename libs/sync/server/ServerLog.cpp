#include "ServerLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace syncserver {

std::string escapeControlCharacters(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    const auto byteAt = [&text](std::size_t i) {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        // The C1 controls (NEL among them) as UTF-8: C2 80 to C2 9F; the line and
        // paragraph separators: E2 80 A8 and E2 80 A9.
        unsigned codePoint = 0;
        std::size_t length = 0;
        if (byte == 0xc2 && byteAt(i + 1) >= 0x80 && byteAt(i + 1) <= 0x9f) {
            codePoint = byteAt(i + 1);
            length = 2;
        } else if (byte == 0xe2 && byteAt(i + 1) == 0x80 &&
                   (byteAt(i + 2) == 0xa8 || byteAt(i + 2) == 0xa9)) {
            codePoint = byteAt(i + 2) == 0xa8 ? 0x2028u : 0x2029u;
            length = 3;
        }
        if (length > 0) {
            escaped += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                escaped += digits[(codePoint >> shift) & 0xf];
            i += length - 1;
        } else if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\r') {
            escaped += "\\r";
        } else if (c == '\t') {
            escaped += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            escaped += "\\x";
            escaped += digits[byte >> 4];
            escaped += digits[byte & 0xf];
        } else {
            escaped += c;
        }
    }
    return escaped;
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
