#include "platform/posix/requests/port_io.h"

#include "platform/posix/base/errors.h"
#include "platform/posix/kernel/kernel.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <sys/ioctl.h>
#include <unistd.h>

namespace posix {
namespace {

using Clock = std::chrono::steady_clock;

enum class Woke { Line, Timeout, Abort, Failure };

struct WaitResult {
    Woke woke;
    bool hungUp;  // the line reported a hang-up or an error condition
    int error;  // errno, with Woke::Failure
};

WaitResult WaitForLine(int tty, short events, int wake, const std::optional<Duration>& limit) {
    pollfd fds[2] = {{tty, events, 0}, {wake, POLLIN, 0}};
    const int ready = kernel::PollFor(fds, 2, limit);
    if (ready < 0) {
        // A signal: the caller looks at the line again and works out the time left.
        if (errno == EINTR) return {Woke::Line, false, 0};
        return {Woke::Failure, false, errno};
    }
    if (fds[1].revents != 0) return {Woke::Abort, false, 0};
    if (ready == 0) return {Woke::Timeout, false, 0};
    return {Woke::Line, (fds[0].revents & (POLLHUP | POLLERR)) != 0, 0};
}

// A failing line ends the request; bytes already taken in are still delivered.
Transfer Ended(DWORD count, int error) {
    if (count > 0) return {count, ERROR_SUCCESS};
    return {0, WindowsErrorFromErrno(error)};
}

// A Windows write completes once its bytes have left the port, so a write that flow control
// holds stays pending; a tty takes the bytes into its output queue at once, so the write
// waits until that queue is empty. No descriptor becomes ready when it empties: the queue
// is looked at again after pauses that grow to a few milliseconds, beside the wake
// descriptor so that a close ends the wait.
Transfer AwaitLeaving(int tty, int wake, DWORD sent, const std::optional<Duration>& total, Clock::time_point start) {
    constexpr Duration kLongestPause = std::chrono::milliseconds(8);
    Duration pause = std::chrono::microseconds(250);
    for (;;) {
        int queued = 0;
        if (::ioctl(tty, TIOCOUTQ, &queued) != 0) return {sent, WindowsErrorFromErrno(errno)};
        if (queued == 0) return {sent, ERROR_SUCCESS};
        const Step step = NextWriteStep(total, Clock::now() - start);
        if (step.finished) return {sent, ERROR_SUCCESS};
        const Duration wait = step.wait ? std::min(pause, *step.wait) : pause;
        // No events asked of the line: poll still says when it hangs up.
        const WaitResult w = WaitForLine(tty, 0, wake, wait);
        if (w.woke == Woke::Abort) return {sent, ERROR_OPERATION_ABORTED};
        if (w.woke == Woke::Failure) return {sent, WindowsErrorFromErrno(w.error)};
        if (w.hungUp) return {sent, WindowsErrorFromErrno(EIO)};
        pause = std::min(pause * 2, kLongestPause);
    }
}

}  // namespace

Transfer ReadFromLine(int tty, int wake, unsigned char* buffer, DWORD size, const ReadPlan& plan) {
    const Clock::time_point start = Clock::now();
    std::optional<Clock::time_point> lastByte;
    DWORD received = 0;
    bool hungUp = false;
    for (;;) {
        while (received < size) {
            const ssize_t n = ::read(tty, buffer + received, size - received);
            if (n > 0) {
                received += static_cast<DWORD>(n);
                lastByte = Clock::now();
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // After a hang-up a tty reads as end of file, or reports EIO; one that only said
            // so in poll is taken at its word rather than polled again and again.
            if (n < 0 && errno == EAGAIN && !hungUp) break;
            return Ended(received, n < 0 && errno != EAGAIN ? errno : EIO);
        }
        const Clock::time_point now = Clock::now();
        std::optional<Duration> sinceLastByte;
        if (lastByte) sinceLastByte = now - *lastByte;
        const Step step = NextReadStep(plan, {received, size, now - start, sinceLastByte});
        if (step.finished) return {received, ERROR_SUCCESS};
        const WaitResult w = WaitForLine(tty, POLLIN, wake, step.wait);
        if (w.woke == Woke::Abort) return {received, ERROR_OPERATION_ABORTED};
        if (w.woke == Woke::Failure) return Ended(received, w.error);
        hungUp = w.hungUp;
    }
}

Transfer WriteToLine(int tty, int wake, const unsigned char* data, DWORD size, const std::optional<Duration>& total) {
    // Only a total time-out needs the time the write took (the library's writes have none).
    const Clock::time_point start = total ? Clock::now() : Clock::time_point{};
    DWORD sent = 0;
    bool hungUp = false;
    while (sent < size) {
        const ssize_t n = ::write(tty, data + sent, size - sent);
        if (n > 0) {
            sent += static_cast<DWORD>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return {sent, WindowsErrorFromErrno(errno)};
        if (hungUp) return {sent, WindowsErrorFromErrno(EIO)};
        const Step step = NextWriteStep(total, Clock::now() - start);
        if (step.finished) return {sent, ERROR_SUCCESS};
        const WaitResult w = WaitForLine(tty, POLLOUT, wake, step.wait);
        if (w.woke == Woke::Abort) return {sent, ERROR_OPERATION_ABORTED};
        if (w.woke == Woke::Failure) return {sent, WindowsErrorFromErrno(w.error)};
        hungUp = w.hungUp;
    }
    return AwaitLeaving(tty, wake, sent, total, start);
}

}  // namespace posix
