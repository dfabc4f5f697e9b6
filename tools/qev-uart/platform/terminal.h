// The terminal the program runs in. The library sets the console modes of standard input and
// output on every write and read and never puts them back, so the program saves them when it
// starts and restores them on every way out. One implementation per platform.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace host {

class TerminalModes {
public:
    // Saves the modes of standard input and output (those that are terminals) and makes an
    // interrupt (Ctrl-C, termination, hang-up) restore them before it ends the program,
    // unless an InterruptHandler takes the interrupt.
    TerminalModes();
    // Flushes standard output and restores the saved modes.
    ~TerminalModes();
    TerminalModes(const TerminalModes&) = delete;
    TerminalModes& operator=(const TerminalModes&) = delete;
};

// While it lives, the first interrupt does not end the program: it runs `stop` on a thread of
// its own, so that a command waiting in the library can close its port (which ends a waiting
// read quietly) and finish in order. A second interrupt ends the program at once.
class InterruptHandler {
public:
    explicit InterruptHandler(std::function<void()> stop);
    ~InterruptHandler();
    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;

    bool Interrupted() const { return status_ != 0; }
    // The exit status that tells the interrupt, as a shell reports a program its signal ended:
    // 130 for Ctrl-C, 143 for termination, 129 for a hang-up (a closed console window).
    int ExitStatus() const { return status_; }
    // What the interrupt does, once the platform has it outside its signal context.
    void Fire(int exitStatus) {
        status_ = exitStatus;
        stop_();
    }

private:
    std::function<void()> stop_;
    std::atomic<int> status_{0};
    std::thread watcher_;  // where the platform needs one to leave the signal context
};

// Makes standard input deliver each key as it is typed, without echo, every key a key: Ctrl-C,
// Ctrl-\, Ctrl-Z, Ctrl-S and Ctrl-Q too, even after a library write has set its own mode.
// Enter comes as CR. The program puts the mode back when it is continued after a stop, as the
// shell leaves the terminal as it wants it. False when standard input is not a terminal.
bool TakeKeysOneByOne();

// Gives standard input's keys back as the program found them, Ctrl-C interrupting, until
// TakeKeysOneByOne() takes them again: for a wait in which no key goes anywhere.
void GiveKeysBack();

// Makes the terminal on standard output show a line feed as it comes, without a carriage
// return, for as long as the program runs; false where it cannot (Windows' console returns the
// carriage at every line feed). The program's own lines then carry their CR.
bool ShowLineFeedsAsTheyComeOnTerminal();

// Reads one line that the user types, shown through `show` as typed and edited as TypedLine
// edits it, without its line break; none when the user cancelled it (Ctrl-C, which ends
// nothing else), standard input ended or `stop` says so (it is asked every tenth of a
// second). Keys are taken one by one again afterwards.
std::optional<std::string> ReadTypedLine(const std::function<bool()>& stop,
                                         const std::function<void(std::string_view)>& show);

enum class KeyWait { Keys, Quiet, Closed };

// Waits up to `timeoutMs` for keys and appends what was typed, as UTF-8: Keys when some came,
// Quiet when none did, Closed when standard input has ended.
KeyWait WaitForKeys(std::string& utf8, int timeoutMs);

}  // namespace host
