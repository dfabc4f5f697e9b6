// The process's standard streams as handles, and setting the terminal behind one.
#pragma once

#include "platform/types.h"

#include <termios.h>

namespace posix {

struct StdStream {
    int fd;
    bool input;
};

// The handle of descriptor 0, 1 or 2, the same on every call, which names its stream from
// now until a CloseHandle of it. A stream the process lacks still has its handle.
HANDLE OpenStandardStream(int fd);

// The stream a handle names; null for any other value, and for a stream's closed handle.
const StdStream* FindStandardStream(HANDLE handle);

// CloseHandle of a stream's handle: false when it names none. The descriptor stays with the
// runtime, whose streams still use it.
bool CloseStandardStream(HANDLE handle);

// tcsetattr(TCSANOW) as a console program may do it from the background: 0 or errno.
int SetTerminal(int fd, const termios& attributes);

}  // namespace posix
