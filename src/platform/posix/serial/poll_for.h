// A wait on descriptors bounded to the nanosecond, which POSIX's poll counts only in
// milliseconds: each kernel has its own call for it.
#pragma once

#include "platform/posix/serial/timeouts.h"

#include <optional>
#include <poll.h>

namespace posix {

// poll's answer and errno for at most `limit`, or with no limit.
int PollFor(pollfd* fds, nfds_t count, const std::optional<Duration>& limit);

}  // namespace posix
