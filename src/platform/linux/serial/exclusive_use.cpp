#include "platform/posix/kernel/kernel.h"

#include "platform/posix/base/errors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kernel {
namespace {

constexpr unsigned kUnix98SlaveMajor = 136;  // and the seven majors after it
constexpr unsigned kUnix98SlaveMajors = 8;
constexpr unsigned kBsdSlaveMajor = 3;

bool IsPseudoTerminal(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && IsPseudoTerminalSlave(st.st_rdev);
}

}  // namespace

bool IsPseudoTerminalSlave(dev_t device) {
    const unsigned m = major(device);
    return (m >= kUnix98SlaveMajor && m < kUnix98SlaveMajor + kUnix98SlaveMajors) || m == kBsdSlaveMajor;
}

DWORD ExclusiveUse::Take(int fd) {
    // TIOCEXCL keeps other programs out, except those with the privilege to ignore it;
    // it is respected here even then.
    int held = 0;
    if (::ioctl(fd, TIOCGEXCL, &held) == 0 && held != 0) return ERROR_ACCESS_DENIED;
    // The lock holds against every other open, root's and this process's own included, and
    // the kernel drops it with the last descriptor of this open, so it ends with the holder
    // however the holder ends.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return errno == EWOULDBLOCK ? ERROR_ACCESS_DENIED : posix::WindowsErrorFromErrno(errno);
    }
    // A real tty forgets TIOCEXCL at its last close, so a holder that dies takes the flag
    // with it. A pseudo-terminal slave keeps the flag for as long as its master is open: a
    // holder that died without clearing it would leave the port refused to every
    // unprivileged open for good. There the lock alone keeps other opens of the port out.
    const bool pty = IsPseudoTerminal(fd);
    if (!pty && ::ioctl(fd, TIOCEXCL) != 0) {
        const int e = errno;
        ::flock(fd, LOCK_UN);
        return posix::WindowsErrorFromErrno(e);
    }
    // A program that opened the tty without either (cat, a getty, ModemManager, screen) would
    // share its input, each byte going to one reader or the other: a port in use, which
    // Windows refuses. Looked for once the lock and the flag keep later opens out.
    if (OpenElsewhere(fd)) {
        if (!pty) ::ioctl(fd, TIOCNXCL);
        ::flock(fd, LOCK_UN);
        return ERROR_ACCESS_DENIED;
    }
    // The open's owner (who would get its SIGIO, which the library never asks for) says which
    // process took it, for a later load of the library to tell (HeldThrough).
    ::fcntl(fd, F_SETOWN, ::getpid());
    taken_ = true;
    excl_ = !pty;
    owner_ = ::getpid();
    return ERROR_SUCCESS;
}

void ExclusiveUse::Release(int fd) {
    // A child shares the open file description, and with it the flag and the lock: its
    // letting go would let go for the parent too.
    if (!taken_ || owner_ != ::getpid()) return;
    // The tty keeps TIOCEXCL for as long as any descriptor has it open, not only this one.
    if (excl_) ::ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
    taken_ = false;
}

bool ExclusiveUse::HeldThrough(int fd) {
    // The owner Take gave this open, as the kernel keeps it: F_GETOWN answers in the caller's
    // own PID namespace, as getpid does, whatever /proc is mounted, and a forked child finds
    // its parent there. The lock then holds through this open when no other open holds it.
    return ::isatty(fd) && ::fcntl(fd, F_GETOWN) == ::getpid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

void ExclusiveUse::ReleaseLeft(int fd) {
    if (!IsPseudoTerminal(fd)) ::ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
}

}  // namespace kernel
