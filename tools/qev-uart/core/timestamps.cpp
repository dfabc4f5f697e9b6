/*
 * Formats a time of day and puts stamps into received bytes, line by line.
 */
#include "core/timestamps.h"

#include <cstdio>

namespace host {

std::string FormatTimestamp(int hours, int minutes, int seconds, int milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "[%02d:%02d:%02d.%03d] ", hours, minutes, seconds, milliseconds);
    return text;
}

std::string LineStamper::Feed(std::string_view bytes, std::string_view stamp) {
    std::string out;
    out.reserve(bytes.size() + stamp.size());
    for (const char c : bytes) {
        if (atStart_) out += stamp;
        out += c;
        // Kept between calls: after "a\n" the stamp waits until the next line's first byte comes.
        atStart_ = c == '\n';
    }
    return out;
}

}  // namespace host
