/*
 * Waits on descriptors through ppoll, whose timespec keeps the nanoseconds that poll's millisecond
 * timeout would lose.
 */
#include "platform/posix/kernel/kernel.h"

#include <chrono>
#include <ctime>

namespace kernel {

int PollFor(pollfd* fds, nfds_t count, const std::optional<std::chrono::steady_clock::duration>& limit) {
    // Without a limit the pointer stays null, and ppoll then waits indefinitely.
    timespec span{};
    timespec* timeout = nullptr;
    if (limit) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(*limit).count();
        span.tv_sec = static_cast<time_t>(ns / 1000000000);
        span.tv_nsec = static_cast<long>(ns % 1000000000);
        timeout = &span;
    }
    return ::ppoll(fds, count, timeout, nullptr);
}

}  // namespace kernel
