// Terminal modes, interrupts and keys over termios, signals and poll.
#include "platform/terminal.h"

#include "core/typed_line.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <pthread.h>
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

// The signal handler hands an interrupt to the InterruptHandler's watcher through this pipe,
// made once and kept for the life of the process so the handler never writes to a stale fd.
int g_wake[2] = {-1, -1};
volatile std::sig_atomic_t g_catching = 0;  // an InterruptHandler is waiting
volatile std::sig_atomic_t g_caught = 0;  // and has been handed an interrupt
constexpr char kFinished = 0;  // else the pipe carries the signal's number
constexpr int kLineWaitMs = 100;  // how soon an interrupt ends the wait for a typed line

// The key mode the program wants on standard input while it takes keys, put back when the
// program is continued after a stop.
termios g_keyModes{};
volatile std::sig_atomic_t g_keysTaken = 0;
// And standard output's, which shows line feeds as they come.
termios g_displayModes{};
volatile std::sig_atomic_t g_displayTaken = 0;

// The library changes the terminal's modes even from a background job, so putting them back
// must not stop the program with SIGTTOU either.
int SetModes(int fd, const termios& modes) {
    sigset_t ttou;
    sigset_t before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &before);
    const int result = tcsetattr(fd, TCSANOW, &modes);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return result;
}

// Only async-signal-safe calls, so the handler can use this as it is.
void RestoreModes() {
    g_keysTaken = 0;
    g_displayTaken = 0;
    for (const SavedModes& s : g_saved) {
        if (s.saved) SetModes(s.fd, s.modes);
    }
}

void Wake(char why) {
    while (write(g_wake[1], &why, 1) < 0 && errno == EINTR) {
    }
}

extern "C" void OnInterrupt(int signal) {
    if (g_catching != 0 && g_caught == 0) {
        g_caught = 1;
        const int saved = errno;
        Wake(static_cast<char>(signal));
        errno = saved;
        return;
    }
    RestoreModes();
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    // Blocked while this handler runs; it ends the program once the handler returns.
    raise(signal);
}

extern "C" void OnContinue(int) {
    const int saved = errno;
    if (g_displayTaken != 0) SetModes(STDOUT_FILENO, g_displayModes);
    if (g_keysTaken != 0) SetModes(STDIN_FILENO, g_keyModes);
    errno = saved;
}

// The key mode taken from `change`, applied and kept for a continue.
bool SetKeyModes(void (*change)(termios&)) {
    termios modes{};
    if (tcgetattr(STDIN_FILENO, &modes) != 0) return false;
    change(modes);
    g_keysTaken = 0;
    g_keyModes = modes;
    g_keysTaken = 1;
    return SetModes(STDIN_FILENO, modes) == 0;
}

}  // namespace

TerminalModes::TerminalModes() {
    for (SavedModes& s : g_saved) s.saved = tcgetattr(s.fd, &s.modes) == 0;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (const int signal : kInterrupts) sigaction(signal, &action, nullptr);
    struct sigaction resume {};
    resume.sa_handler = OnContinue;
    resume.sa_flags = SA_RESTART;
    sigemptyset(&resume.sa_mask);
    sigaction(SIGCONT, &resume, nullptr);
}

TerminalModes::~TerminalModes() {
    std::fflush(stdout);
    RestoreModes();
}

InterruptHandler::InterruptHandler(std::function<void()> stop) : stop_(std::move(stop)) {
    // Without the pipe an interrupt simply ends the program, modes restored.
    if (g_wake[0] < 0 && pipe2(g_wake, O_CLOEXEC) != 0) return;
    g_caught = 0;
    g_catching = 1;
    watcher_ = std::thread([this] {
        char why = 0;
        while (read(g_wake[0], &why, 1) < 0 && errno == EINTR) {
        }
        if (why != kFinished) Fire(128 + why);
    });
}

InterruptHandler::~InterruptHandler() {
    if (!watcher_.joinable()) return;
    g_catching = 0;
    Wake(kFinished);
    watcher_.join();
}

bool TakeKeysOneByOne() {
    return SetKeyModes([](termios& modes) {
        modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
        // Enter comes as the CR it is, Ctrl-J as LF, and Ctrl-S and Ctrl-Q as keys.
        modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
        // Every library write turns the signal keys on again (ISIG); without their characters
        // they stay keys even then, and a key typed just after a write cannot end the session.
        modes.c_cc[VINTR] = _POSIX_VDISABLE;
        modes.c_cc[VQUIT] = _POSIX_VDISABLE;
        modes.c_cc[VSUSP] = _POSIX_VDISABLE;
        modes.c_cc[VMIN] = 1;
        modes.c_cc[VTIME] = 0;
    });
}

void GiveKeysBack() {
    termios modes{};
    if (!g_saved[0].saved || tcgetattr(STDIN_FILENO, &modes) != 0) return;
    // Only the keys' part: on one terminal the output's flags are the display's.
    modes.c_iflag = g_saved[0].modes.c_iflag;
    modes.c_lflag = g_saved[0].modes.c_lflag;
    std::copy(std::begin(g_saved[0].modes.c_cc), std::end(g_saved[0].modes.c_cc), std::begin(modes.c_cc));
    g_keysTaken = 0;
    SetModes(STDIN_FILENO, modes);
}

bool ShowLineFeedsAsTheyComeOnTerminal() {
    termios modes{};
    if (tcgetattr(STDOUT_FILENO, &modes) != 0) return false;
    modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
    if (SetModes(STDOUT_FILENO, modes) != 0) return false;
    // Kept for a continue too, when stdin is another terminal than stdout.
    g_displayModes = modes;
    g_displayTaken = 1;
    return true;
}

std::optional<std::string> ReadTypedLine(const std::function<bool()>& stop,
                                         const std::function<void(std::string_view)>& show) {
    // Edited here rather than by the terminal's line mode, so that Ctrl-C can cancel the line
    // instead of ending the program, and an escape sequence (an arrow key) stays out of it.
    SetKeyModes([](termios& modes) {
        modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
        modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
        modes.c_cc[VMIN] = 1;
        modes.c_cc[VTIME] = 0;
    });
    TypedLine line;
    while (!stop() && !line.Done()) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, kLineWaitMs) <= 0) continue;
        char key = 0;
        const ssize_t got = read(STDIN_FILENO, &key, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        const std::string shown = line.Take(key);
        if (!shown.empty()) show(shown);
    }
    TakeKeysOneByOne();
    if (stop() || !line.Done() || line.Cancelled()) return std::nullopt;
    return line.Text();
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
