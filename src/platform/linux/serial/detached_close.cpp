// The close through a copy of the process made by raw clone(2): without the C library's fork
// (no atfork handlers of the host's) and without SIGCHLD to the host. The copy's own child,
// which does the close, is left to init once it has.
#include "platform/posix/kernel/kernel.h"

#include "platform/posix/base/descriptors.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kernel {
namespace {

// How long CloseHandle waits for the closer: far longer than the driver takes to stop its
// transfers once the wait is cut short, far shorter than the closing wait itself.
constexpr int kCloserWaitMs = 5000;

long CloneCopy() {
    // No exit signal: the copy is waited for by the one call that made it, never by the host.
    return ::syscall(SYS_clone, 0ul, nullptr, nullptr, nullptr, nullptr);
}

// Closes every descriptor but the three, all different and valid.
void CloseAllBut(int a, int b, int c) {
    unsigned kept[3] = {static_cast<unsigned>(a), static_cast<unsigned>(b), static_cast<unsigned>(c)};
    std::sort(std::begin(kept), std::end(kept));  // in place: nothing allocated after the clone
    unsigned next = 0;
    for (unsigned k : kept) {
        if (k > next) ::syscall(SYS_close_range, next, k - 1u, 0u);
        next = k + 1u;
    }
    ::syscall(SYS_close_range, next, ~0u, 0u);
}

// A signal that only interrupts: the closer's wait ends when it arrives.
void Interrupt(int) {}

// Between the clone and the exit only async-signal-safe calls: the copy has one thread of the
// many this process may have, and whatever lock another held stays held in it. The closer
// waits at the gate until this process has let go of the tty, so that its close is the last
// one; the signal every 10 ms then cuts that close's wait for the driver short (the wait is
// interruptible), and the driver, shutting the port down, ends its transfers. Its exit closes
// `done`, which this process waits for.
[[noreturn]] void RunCopy(int fd, int gate, int done) {
    CloseAllBut(fd, gate, done);
    if (CloneCopy() == 0) {
        char c = 0;
        while (::syscall(SYS_read, gate, &c, 1) < 0 && errno == EINTR) {
        }
        struct sigaction action {};
        action.sa_handler = Interrupt;  // and no SA_RESTART
        ::sigaction(SIGALRM, &action, nullptr);
        const itimerval every{{0, 10000}, {0, 10000}};
        ::setitimer(ITIMER_REAL, &every, nullptr);
        ::syscall(SYS_close, fd);
    }
    ::syscall(SYS_exit_group, 0);
    __builtin_unreachable();
}

}  // namespace

void CloseDetached(int fd) {
    int gate[2] = {-1, -1};
    int done[2] = {-1, -1};
    long copy = -1;
    // Off the standard streams' numbers: a line printed to standard output, closed by the host,
    // must not open the gate early and leave the last close to this process.
    if (fd >= 0 && posix::PipeOffStandardStreams(gate) && posix::PipeOffStandardStreams(done)) copy = CloneCopy();
    if (copy == 0) RunCopy(fd, gate[0], done[1]);
    if (copy > 0) {
        int status = 0;
        while (::waitpid(static_cast<pid_t>(copy), &status, __WALL) < 0 && errno == EINTR) {
        }
    }
    // Not the last close where the closer holds the tty: it returns at once. Where no copy
    // could be made it is the last one, and waits.
    ::close(fd);
    const int ends[] = {gate[1], done[1], gate[0]};
    for (int end : ends) {
        if (end >= 0) ::close(end);
    }
    if (done[0] >= 0) {
        pollfd closed{done[0], POLLIN, 0};
        while (::poll(&closed, 1, kCloserWaitMs) < 0 && errno == EINTR) {
        }
        ::close(done[0]);
    }
}

}  // namespace kernel
