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

StandardNumbersHeld::StandardNumbersHeld() {
    const int error = errno;
    // The lowest free number each time: those of the closed streams, then one above them.
    for (int& held : held_) {
        const int stand = ::open("/", O_PATH | O_CLOEXEC);
        if (stand >= 0 && stand <= 2) {
            held = stand;
            continue;
        }
        if (stand >= 0) ::close(stand);
        break;
    }
    errno = error;
}

StandardNumbersHeld::~StandardNumbersHeld() {
    const int error = errno;
    for (int held : held_) {
        if (held >= 0) ::close(held);
    }
    errno = error;
}

int OpenOffStandardStreams(const char* path, int flags) {
    const StandardNumbersHeld held;
    // Moved as well: a stream the host closed while the numbers were being taken.
    return OffStandardStreams(::open(path, flags));
}

bool PipeOffStandardStreams(int ends[2]) {
    const StandardNumbersHeld held;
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
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
    errno = error;
    return false;
}

}  // namespace posix
