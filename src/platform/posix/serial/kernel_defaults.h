// The settings a tty carries when nothing has set it up since the kernel made it: the
// kernel's cooked defaults, with XON/XOFF output flow on. A port that no program has
// configured has no XON/XOFF on Windows, and a host that marks only the rate would lose every
// 0x11 and 0x13 to them.
#pragma once

#include "platform/posix/serial/line_attributes.h"

namespace posix {

// Whether the line is as the kernel made it. The input, output and local words are compared
// whole: a program that sets a port up for serial use makes it raw (no line editing, no
// echo), and one that only switched XON/XOFF leaves the other words changed too (stty sane
// adds BRKINT and IMAXBEL); only a tty nobody touched carries the three exactly. The control
// word is left out: its rate and CLOCAL are the driver's own.
bool MadeByKernel(const LineAttributes& line);

}  // namespace posix
