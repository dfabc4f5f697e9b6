// The close through a child made by raw clone(2): without the C library's fork (no atfork
// handlers of the host's), without an exit signal (no SIGCHLD to the host, and none of the
// children its own wait(2) looks for), and reaped by the close that made it, so that it is
// never left to another process: a host that is a child subreaper, or the first process of a
// PID namespace, would be handed an orphan.
#include "platform/posix/kernel/kernel.h"

#include "platform/posix/base/descriptors.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kernel {
namespace {

// How long CloseHandle waits for the closer: far longer than the driver takes to stop its
// transfers once the wait is cut short, far shorter than the closing wait itself.
constexpr std::chrono::milliseconds kCloserWait{5000};

long CloneCloser() { return ::syscall(SYS_clone, 0ul, nullptr, nullptr, nullptr, nullptr); }

// What the closer keeps, in order: the tty, its end of the gate and its end of `done`.
struct Kept {
    unsigned fd[3];
    bool Has(unsigned n) const { return n == fd[0] || n == fd[1] || n == fd[2]; }
};

bool CloseRanges(const Kept& kept) {
    unsigned next = 0;
    for (unsigned k : kept.fd) {
        if (k > next && ::syscall(SYS_close_range, next, k - 1u, 0u) != 0) return false;
        next = k + 1u;
    }
    return ::syscall(SYS_close_range, next, ~0u, 0u) == 0;
}

// Where the kernel has no close_range (before 5.9, or a sandbox's filter answers ENOSYS): the
// descriptors the kernel lists in /proc.
bool CloseListed(const Kept& kept) {
    const long dir = ::syscall(SYS_openat, AT_FDCWD, "/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    alignas(dirent64) char entries[4096];
    long n = 0;
    while ((n = ::syscall(SYS_getdents64, dir, entries, sizeof entries)) > 0) {
        for (long at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            unsigned number = 0;
            const char* c = entry->d_name;
            for (; *c >= '0' && *c <= '9'; ++c) number = number * 10u + static_cast<unsigned>(*c - '0');
            if (*c != 0 || c == entry->d_name) continue;  // "." and ".."
            if (number != static_cast<unsigned>(dir) && !kept.Has(number)) ::syscall(SYS_close, number);
        }
    }
    ::syscall(SYS_close, dir);
    return n == 0;
}

// Without /proc as well: every number a descriptor can have, those above a limit lowered
// after they were opened excepted.
bool CloseBelowLimit(const Kept& kept) {
    rlimit limit{};
    if (::syscall(SYS_prlimit64, 0, RLIMIT_NOFILE, nullptr, &limit) != 0) return false;
    for (rlim_t n = 0; n < limit.rlim_cur; ++n) {
        if (!kept.Has(static_cast<unsigned>(n))) ::syscall(SYS_close, static_cast<unsigned>(n));
    }
    return true;
}

// A signal that only interrupts: the closer's wait ends when it arrives.
void Interrupt(int) {}

// Between the clone and the exit only async-signal-safe calls: the closer has one thread of
// the many this process may have, and whatever lock another held stays held in it. Every
// signal is blocked in it from the start, so that none of the host's handlers runs in it.
// It lets go of all that this process holds but the tty, says so on `done`, and waits at the
// gate until this process has let go of the tty, so that its close is the last one; a signal
// every 10 ms then cuts that close's wait for the driver short (the wait is interruptible),
// and the driver, shutting the port down, ends its transfers. Its exit closes `done`.
[[noreturn]] void RunCloser(int fd, const int gate[2], const int done[2]) {
    ::syscall(SYS_close, gate[1]);
    ::syscall(SYS_close, done[0]);
    unsigned kept[3] = {static_cast<unsigned>(fd), static_cast<unsigned>(gate[0]), static_cast<unsigned>(done[1])};
    std::sort(std::begin(kept), std::end(kept));  // in place: nothing allocated after the clone
    const Kept keep{{kept[0], kept[1], kept[2]}};
    // Holding anything else of the host's past CloseHandle would keep it from the host's own
    // ends: with nothing closed, the closer exits and the close is made by this process.
    if (!CloseRanges(keep) && !CloseListed(keep) && !CloseBelowLimit(keep)) ::syscall(SYS_exit_group, 0);
    const char ready = 1;
    if (::syscall(SYS_write, done[1], &ready, 1) == 1) {
        char c = 0;
        while (::syscall(SYS_read, gate[0], &c, 1) < 0 && errno == EINTR) {
        }
        struct sigaction action {};
        action.sa_handler = Interrupt;  // and no SA_RESTART
        ::sigaction(SIGALRM, &action, nullptr);
        sigset_t alarm;
        ::sigemptyset(&alarm);
        ::sigaddset(&alarm, SIGALRM);
        ::sigprocmask(SIG_UNBLOCK, &alarm, nullptr);
        const itimerval every{{0, 10000}, {0, 10000}};
        ::setitimer(ITIMER_REAL, &every, nullptr);
        ::syscall(SYS_close, fd);
    }
    ::syscall(SYS_exit_group, 0);
    __builtin_unreachable();
}

// The closer's word on `done` before the deadline: 1 once it holds the tty alone, 0 when it
// ended first (its end closed), -1 when the deadline passed.
int AwaitDone(int done, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{done, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return -1;
        char c = 0;
        const ssize_t n = ::read(done, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        return n > 0 ? 1 : 0;
    }
}

}  // namespace

void CloseDetached(int fd) {
    int gate[2] = {-1, -1};
    int done[2] = {-1, -1};
    long closer = -1;
    // Off the standard streams' numbers: a line printed to standard output, closed by the host,
    // must not open the gate early and leave the last close to this process.
    if (fd >= 0 && posix::PipeOffStandardStreams(gate) && posix::PipeOffStandardStreams(done)) {
        sigset_t all, before;
        ::sigfillset(&all);
        ::pthread_sigmask(SIG_SETMASK, &all, &before);
        closer = CloneCloser();
        if (closer == 0) RunCloser(fd, gate, done);
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    for (int end : {gate[0], done[1]}) {
        if (end >= 0) ::close(end);
    }
    const auto deadline = std::chrono::steady_clock::now() + kCloserWait;
    const bool detached = closer > 0 && AwaitDone(done[0], deadline) == 1;
    if (detached) {
        // Not the last close: the closer holds the tty, and returns at once.
        ::close(fd);
        ::close(gate[1]);
        gate[1] = -1;
        // A driver whose close a signal does not end is waited for no longer; the closer is
        // ended, as a process ended by SIGKILL ends its close's wait.
        if (AwaitDone(done[0], deadline) != 0) ::kill(static_cast<pid_t>(closer), SIGKILL);
    } else if (closer > 0) {
        ::kill(static_cast<pid_t>(closer), SIGKILL);
    }
    if (closer > 0) {
        while (::waitpid(static_cast<pid_t>(closer), nullptr, __WALL) < 0 && errno == EINTR) {
        }
    }
    // Where no closer held the tty alone, this is its last close, and waits.
    if (!detached && fd >= 0) ::close(fd);
    for (int end : {gate[1], done[0]}) {
        if (end >= 0) ::close(end);
    }
}

}  // namespace kernel
