/*
 * Moves descriptors numbered 0 to 2 to 3 or above by duplicating them, and applies that to both
 * ends of a new pipe.
 */
#include "platform/posix/base/descriptors.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace posix {

int OffStandardStreams(int fd) {
    if (fd < 0 || fd > 2) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    // Saved because close may overwrite the errno of a failed fcntl.
    const int error = errno;
    ::close(fd);
    errno = error;
    return moved;
}

bool PipeOffStandardStreams(int ends[2]) {
    int made[2];
    if (::pipe2(made, O_CLOEXEC) != 0) return false;
    const int read = OffStandardStreams(made[0]);
    const int write = OffStandardStreams(made[1]);
    if (read >= 0 && write >= 0) {
        ends[0] = read;
        ends[1] = write;
        return true;
    }
    const int error = errno;
    // An end that could not be moved has already been closed by OffStandardStreams, so only a
    // moved one is left to close.
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
    errno = error;
    return false;
}

}  // namespace posix
