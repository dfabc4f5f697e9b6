// Exclusive use of a tty, as a Windows COM port gives it: it keeps every other open out for
// as long as the holding process keeps its handle, and ends with that process however it
// ends. Only the process that took it lets it go; a forked child that inherited the
// descriptor never does.
#pragma once

#include "platform/types.h"

#include <sys/types.h>

namespace posix {

// Whether a device number is a pseudo-terminal slave's (Unix 98 or the legacy BSD kind).
bool IsPseudoTerminalSlave(dev_t device);

class ExclusiveUse {
public:
    // ERROR_SUCCESS, ERROR_ACCESS_DENIED when another open holds the tty, or the code of the
    // failure.
    DWORD Take(int fd);
    // Lets go when this process took it; does nothing in any other (a forked child).
    void Release(int fd);

    // Whether `fd` is a tty that this process took for exclusive use through this descriptor's
    // own open (one an earlier load of the library took and left, say): only the kernel still
    // knows it. False for a tty this process opened without taking it, and in a forked child.
    static bool HeldThrough(int fd);
    // Lets go of such a tty's exclusive use, as Release does.
    static void ReleaseLeft(int fd);

private:
    bool taken_ = false;
    bool excl_ = false;  // TIOCEXCL set by Take
    unsigned owner_ = 0;  // ForkGeneration of the process that took it
};

}  // namespace posix
