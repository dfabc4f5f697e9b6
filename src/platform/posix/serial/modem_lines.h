// A tty's DTR and RTS lines, and whether its driver raises RTS while it sends.
#pragma once

#include "platform/posix/serial/comm_state.h"

namespace posix {

// What the port keeps of them when it opens.
ModemLines ReadModemLines(int fd);

// errno of the failure, or 0. A device without modem lines (a pseudo-terminal) reads as
// having both raised, so a raised line is what it has; it cannot lower one, and a block that
// asks for that is refused rather than only kept.
int ApplyModemLines(int fd, const ModemLineRequest& request);

}  // namespace posix
