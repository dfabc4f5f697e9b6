// The detached close through raw clone(2): a copy of the process that holds only the tty, run
// without the C library's fork (no atfork handlers of the host's) and without SIGCHLD to the
// host; its own child, which does the close, is left to init.
#include "platform/posix/serial/detached_close.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace posix {
namespace {

long CloneCopy() {
    // No exit signal: the copy is waited for by the one call that made it, never by the host.
    return ::syscall(SYS_clone, 0ul, nullptr, nullptr, nullptr, nullptr);
}

void CloseAllBut(unsigned first, unsigned second) {
    const unsigned low = first < second ? first : second;
    const unsigned high = first < second ? second : first;
    if (low > 0) ::syscall(SYS_close_range, 0u, low - 1u, 0u);
    if (high > low + 1) ::syscall(SYS_close_range, low + 1u, high - 1u, 0u);
    ::syscall(SYS_close_range, high + 1u, ~0u, 0u);
}

// Between the clone and the exit only system calls: the copy has one thread of the many this
// process may have, and whatever lock another held stays held in it. The closer waits at
// the gate until this process has let go of the tty, so that its close is the last one.
[[noreturn]] void RunCopy(int fd, int gate) {
    CloseAllBut(static_cast<unsigned>(fd), static_cast<unsigned>(gate));
    const long closer = CloneCopy();
    if (closer == 0) {
        char c = 0;
        while (::syscall(SYS_read, gate, &c, 1) < 0 && errno == EINTR) {
        }
        ::syscall(SYS_close, fd);
    }
    ::syscall(SYS_exit_group, 0);
    __builtin_unreachable();
}

}  // namespace

void CloseDetached(int fd) {
    int gate[2] = {-1, -1};
    const long copy = fd >= 0 && ::pipe2(gate, O_CLOEXEC) == 0 ? CloneCopy() : -1;
    if (copy == 0) RunCopy(fd, gate[0]);
    if (copy > 0) {
        int status = 0;
        while (::waitpid(static_cast<pid_t>(copy), &status, __WALL) < 0 && errno == EINTR) {
        }
    }
    // Not the last close where the closer holds the tty: it returns at once, and the gate
    // opens (the closer reads the end of the pipe) once it has.
    ::close(fd);
    if (gate[1] >= 0) ::close(gate[1]);
    if (gate[0] >= 0) ::close(gate[0]);
}

}  // namespace posix
