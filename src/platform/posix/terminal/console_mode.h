// Console modes over termios: a console is a terminal, and the mode bits that have a
// terminal counterpart are carried out on it.
#pragma once

#include "platform/types.h"

#include <termios.h>

namespace posix {

// Windows refuses echo without line input.
bool ConsoleModeIsValid(bool input, DWORD mode);

// The terminal attributes a mode asks for: for standard input processed input is ISIG, line
// input ICANON and echo ECHO; for the output streams processed output is OPOST. Bits
// without a counterpart change nothing.
termios ApplyConsoleMode(const termios& current, bool input, DWORD mode);

}  // namespace posix
