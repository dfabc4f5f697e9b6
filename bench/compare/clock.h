// One clock for every contender, this process's and the pyserial worker's: CLOCK_MONOTONIC,
// which Python's time.monotonic_ns reads too.
#pragma once

#include <cstdint>
#include <ctime>

namespace compare {

inline std::int64_t MonotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Busy until `ns` have passed: the caller's core stays awake between timed calls.
inline void Spin(std::int64_t ns) {
    const std::int64_t end = MonotonicNs() + ns;
    while (MonotonicNs() < end) {
    }
}

}  // namespace compare
