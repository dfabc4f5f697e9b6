// The descriptor a port's waits poll beside its tty: it becomes readable when the port
// closes, and stays so.
#pragma once

#include "platform/posix/base/unique_fd.h"

namespace posix {

// Non-blocking and closed on exec; invalid, with errno set, when it cannot be made.
UniqueFd OpenWakeDescriptor();

// Makes it readable.
void RaiseWake(int fd);

}  // namespace posix
