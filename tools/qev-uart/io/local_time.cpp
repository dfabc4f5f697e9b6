#include "io/local_time.h"

#include "core/timestamps.h"

#include <chrono>
#include <ctime>

namespace host {

std::string TimestampNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // std::localtime's record is shared; the program reads the clock on one thread only.
    const std::tm* local = std::localtime(&seconds);
    if (local == nullptr) return FormatTimestamp(0, 0, 0, 0);
    return FormatTimestamp(local->tm_hour, local->tm_min, local->tm_sec, static_cast<int>(milliseconds));
}

}  // namespace host
