// RTS toggle: the driver raises RTS while it sends and lowers it after. Only the device can
// say whether it has the mode; a pseudo-terminal or a USB adapter has not.
#pragma once

#include "platform/types.h"

#include <functional>

namespace posix {

// Whether the tty's driver toggles RTS now.
bool RtsToggles(int fd);

// Switches RTS toggle on when asked (refused where the driver has no such mode) and off
// otherwise, where an earlier user may have left it on, so that the line does what the block
// says; then runs `then`. When either fails, the driver's mode is put back as it was and the
// failure returned: ERROR_SUCCESS or a Windows code.
DWORD ChangeRtsToggle(int fd, bool toggle, const std::function<DWORD()>& then);

}  // namespace posix
