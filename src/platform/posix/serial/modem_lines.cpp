/*
 * Reads a tty's DTR and RTS and sets them as a block asks, raising lines before lowering any.
 * LeftToDriver enters neither mask, so that line is not touched.
 */
#include "platform/posix/serial/modem_lines.h"

#include "platform/posix/kernel/kernel.h"

#include <cerrno>
#include <sys/ioctl.h>

namespace posix {

ModemLines ReadModemLines(int fd) {
    const bool toggle = kernel::RtsToggles(fd);
    int bits = 0;
    // A pseudo-terminal, for one, has no modem lines and refuses the request.
    if (::ioctl(fd, TIOCMGET, &bits) != 0) return {false, false, false, toggle};
    return {true, (bits & TIOCM_DTR) != 0, (bits & TIOCM_RTS) != 0, toggle};
}

int ApplyModemLines(int fd, const ModemLineRequest& request) {
    int raise = 0;
    int lower = 0;
    if (request.dtr == LineLevel::High) raise |= TIOCM_DTR;
    if (request.dtr == LineLevel::Low) lower |= TIOCM_DTR;
    if (request.rts == LineLevel::High) raise |= TIOCM_RTS;
    if (request.rts == LineLevel::Low) lower |= TIOCM_RTS;
    if (raise != 0 && ::ioctl(fd, TIOCMBIS, &raise) != 0) {
        // ENOTTY and EINVAL are taken to mean the device has no modem lines: a request that only
        // raises then succeeds, while one that also lowers a line fails with EINVAL.
        if (errno != ENOTTY && errno != EINVAL) return errno;
        return lower != 0 ? EINVAL : 0;
    }
    if (lower != 0 && ::ioctl(fd, TIOCMBIC, &lower) != 0) return errno == ENOTTY ? EINVAL : errno;
    return 0;
}

}  // namespace posix
