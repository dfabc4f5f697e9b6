#include "platform/posix/kernel/kernel.h"

#include "platform/posix/base/descriptors.h"
#include "platform/posix/base/errors.h"
#include "platform/posix/base/forks.h"
#include "platform/posix/base/unique_fd.h"

#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <string_view>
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

// Whether a line of /proc/self/fdinfo/N is an exclusive flock(2) lock taken by `pid`:
// "lock:\t1: FLOCK  ADVISORY  WRITE 1234 00:05:3 0 EOF". The file lists only the locks held
// through that descriptor's open.
bool IsExclusiveLockOf(std::string_view line, pid_t pid) {
    constexpr std::string_view kLock = "lock:";
    if (line.substr(0, kLock.size()) != kLock) return false;
    std::istringstream words{std::string(line.substr(kLock.size()))};
    std::string number, kind, advisory, mode;
    long holder = 0;
    return static_cast<bool>(words >> number >> kind >> advisory >> mode >> holder) && kind == "FLOCK" &&
           mode == "WRITE" && holder == pid;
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
    taken_ = true;
    excl_ = !pty;
    owner_ = posix::ForkGeneration();
    return ERROR_SUCCESS;
}

void ExclusiveUse::Release(int fd) {
    // A child shares the open file description, and with it the flag and the lock: its
    // letting go would let go for the parent too.
    if (!taken_ || owner_ != posix::ForkGeneration()) return;
    // The tty keeps TIOCEXCL for as long as any descriptor has it open, not only this one.
    if (excl_) ::ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
    taken_ = false;
}

bool ExclusiveUse::HeldThrough(int fd) {
    if (!::isatty(fd)) return false;
    const std::string path = "/proc/self/fdinfo/" + std::to_string(fd);
    const posix::UniqueFd info(posix::OffStandardStreams(::open(path.c_str(), O_RDONLY | O_CLOEXEC)));
    if (!info.Valid()) return false;
    std::string text;
    char chunk[512];
    for (ssize_t n; (n = ::read(info.Get(), chunk, sizeof chunk)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    const pid_t self = ::getpid();
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (IsExclusiveLockOf(line, self)) return true;
    }
    return false;
}

void ExclusiveUse::ReleaseLeft(int fd) {
    if (!IsPseudoTerminal(fd)) ::ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
}

}  // namespace kernel
