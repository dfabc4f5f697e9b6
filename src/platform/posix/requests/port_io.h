// The transfers of one request on a non-blocking tty, waiting with poll beside the port's
// wake descriptor, which becomes readable when the port is closed.
#pragma once

#include "platform/posix/requests/timeouts.h"
#include "platform/types.h"

#include <optional>

namespace posix {

struct Transfer {
    DWORD count;
    DWORD error;  // ERROR_SUCCESS when the request completed
};

// Reads until the plan ends the request. A line that hangs up ends it with what has arrived,
// or, when nothing has, with the code for a hung-up line; a wake with ERROR_OPERATION_ABORTED.
Transfer ReadFromLine(int tty, int wake, unsigned char* buffer, DWORD size, const ReadPlan& plan);

// Writes everything and waits until it has left the driver's output queue, or until the
// total time-out (which still completes the request, as on Windows).
Transfer WriteToLine(int tty, int wake, const unsigned char* data, DWORD size, const std::optional<Duration>& total);

}  // namespace posix
