// The rate a tty's driver holds, any rate at all: <termios.h>'s cfgetospeed knows only the
// Bxxx constants, and the kernel's termios2, which holds the number, cannot share a file with it.
#pragma once

namespace probe {

// The output rate in bits per second, or 0 when it cannot be read.
unsigned long OutputSpeed(int fd);

}  // namespace probe
