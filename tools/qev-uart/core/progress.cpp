/*
 * Builds the progress text from the caller's counts and times alone, keeping nothing between
 * calls.
 */
#include "core/progress.h"

#include <cmath>

namespace host {

std::string ProgressLine(std::uint64_t sent, std::uint64_t total, double seconds, double idleSeconds) {
    std::string line = std::to_string(sent) + " of " + std::to_string(total) + " bytes sent";
    if (sent < total && idleSeconds >= kStallSeconds) {
        return line + ", " + std::to_string(static_cast<std::uint64_t>(idleSeconds)) + " s without a byte taken";
    }
    // With nothing sent the rate would be 0, and the time left a division by it.
    if (seconds <= 0 || sent == 0) return line;
    const double rate = static_cast<double>(sent) / seconds;
    // Rounded up: 53248 bytes at 960 a second, 55.5 s, show as 56.
    const auto left = static_cast<std::uint64_t>(std::ceil(static_cast<double>(total - sent) / rate));
    return line + ", " + std::to_string(static_cast<std::uint64_t>(rate)) + " bytes/s, " + std::to_string(left) +
           " s left";
}

}  // namespace host
