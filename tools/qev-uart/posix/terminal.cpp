// Terminal modes and keys over termios and poll.
#include "terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace host {
namespace {

struct SavedModes {
    int fd;
    bool saved;
    termios modes;
};

// Static, because the signal handler restores them too.
SavedModes g_saved[] = {{STDIN_FILENO, false, {}}, {STDOUT_FILENO, false, {}}};

const int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// tcsetattr is async-signal-safe, so the handler can use this as it is.
void RestoreModes() {
    for (const SavedModes& s : g_saved) {
        if (s.saved) tcsetattr(s.fd, TCSANOW, &s.modes);
    }
}

extern "C" void RestoreAndDie(int signal) {
    RestoreModes();
    // SA_RESETHAND has put the default action back; it takes effect when the handler returns.
    raise(signal);
}

}  // namespace

TerminalModes::TerminalModes() {
    for (SavedModes& s : g_saved) s.saved = tcgetattr(s.fd, &s.modes) == 0;
    struct sigaction action {};
    action.sa_handler = RestoreAndDie;
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&action.sa_mask);
    for (const int signal : kInterrupts) sigaction(signal, &action, nullptr);
}

TerminalModes::~TerminalModes() {
    std::fflush(stdout);
    RestoreModes();
}

bool TakeKeysOneByOne() {
    termios modes{};
    if (tcgetattr(STDIN_FILENO, &modes) != 0) return false;
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    modes.c_lflag |= ISIG;
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0;
}

KeyWait WaitForKeys(std::string& utf8, int timeoutMs) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, timeoutMs);
    if (ready == 0 || (ready < 0 && errno == EINTR)) return KeyWait::Quiet;
    if (ready < 0) return KeyWait::Closed;
    char keys[256];
    const ssize_t got = read(STDIN_FILENO, keys, sizeof keys);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return KeyWait::Quiet;
    if (got <= 0) return KeyWait::Closed;
    utf8.append(keys, static_cast<std::size_t>(got));
    return KeyWait::Keys;
}

}  // namespace host
