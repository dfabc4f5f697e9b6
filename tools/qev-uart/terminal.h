// The terminal the program runs in. The library sets the console modes of standard input and
// output on every write and read and never puts them back, so the program saves them when it
// starts and restores them on every way out. One implementation per platform.
#pragma once

#include <string>

namespace host {

class TerminalModes {
public:
    // Saves the modes of standard input and output (those that are terminals) and makes an
    // interrupt (Ctrl-C, termination, hang-up) restore them before it ends the program.
    TerminalModes();
    // Flushes standard output and restores the saved modes.
    ~TerminalModes();
    TerminalModes(const TerminalModes&) = delete;
    TerminalModes& operator=(const TerminalModes&) = delete;
};

// Makes standard input deliver each key as it is typed, without echo, with Ctrl-C still
// interrupting: the mode every QEV_UART_Write sets, taken from the first key on. False when
// standard input is not a terminal.
bool TakeKeysOneByOne();

enum class KeyWait { Keys, Quiet, Closed };

// Waits up to `timeoutMs` for keys and appends what was typed, as UTF-8: Keys when some came,
// Quiet when none did, Closed when standard input has ended.
KeyWait WaitForKeys(std::string& utf8, int timeoutMs);

}  // namespace host
