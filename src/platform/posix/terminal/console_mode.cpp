/*
 * Checks a console mode and translates it into terminal attributes by value; applying them to a
 * terminal is left to the caller.
 */
#include "platform/posix/terminal/console_mode.h"

namespace posix {
namespace {

void SetFlag(tcflag_t& word, tcflag_t flag, bool on) {
    if (on) word |= flag;
    else word &= ~flag;
}

}  // namespace

bool ConsoleModeIsValid(bool input, DWORD mode) {
    // Echo alone fails; echo with line input, or neither, passes. Output modes are not restricted.
    return !input || (mode & (ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT)) != ENABLE_ECHO_INPUT;
}

termios ApplyConsoleMode(const termios& current, bool input, DWORD mode) {
    // Starting from the current attributes preserves every flag not set below.
    termios next = current;
    if (input) {
        SetFlag(next.c_lflag, ISIG, mode & ENABLE_PROCESSED_INPUT);
        SetFlag(next.c_lflag, ICANON, mode & ENABLE_LINE_INPUT);
        SetFlag(next.c_lflag, ECHO, mode & ENABLE_ECHO_INPUT);
    } else {
        SetFlag(next.c_oflag, OPOST, mode & ENABLE_PROCESSED_OUTPUT);
    }
    return next;
}

}  // namespace posix
