// --timestamp: the local time at the start of each received line. Touches nothing: the
// caller reads the clock.
#pragma once

#include <string>
#include <string_view>

namespace host {

// "[14:03:27.045] ": hours 0 to 23, minutes, seconds and milliseconds.
std::string FormatTimestamp(int hours, int minutes, int seconds, int milliseconds);

// Puts a stamp before the first byte of each line, across any number of reads: a line's
// stamp is the time of the read that brought its first byte.
class LineStamper {
public:
    // `bytes` with `stamp` before each line that starts in them.
    std::string Feed(std::string_view bytes, std::string_view stamp);
    // The display has started a new line by other means (a status line).
    void LineEnded() { atStart_ = true; }

private:
    bool atStart_ = true;
};

}  // namespace host
