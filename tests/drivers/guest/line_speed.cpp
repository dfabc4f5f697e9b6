/*
 * Gets the output rate as a plain number through the TCGETS2 ioctl.
 */
#include "line_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace probe {

unsigned long OutputSpeed(int fd) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) return 0;
    return t.c_ospeed;
}

}  // namespace probe
