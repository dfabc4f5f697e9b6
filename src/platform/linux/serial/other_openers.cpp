// Other processes' opens of a tty, told as fuser(1) tells them: every descriptor that /proc
// lists for a process, stat(2)ed through its link, names the tty when it is the same
// character device. Read with getdents64 into the stack, so that nothing is allocated
// however many processes and descriptors there are.
#include "platform/posix/kernel/kernel.h"

#include "platform/posix/base/descriptors.h"
#include "platform/posix/base/unique_fd.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kernel {
namespace {

bool IsNumber(const char* name) {
    if (*name == 0) return false;
    for (; *name != 0; ++name) {
        if (*name < '0' || *name > '9') return false;
    }
    return true;
}

// Calls `each` with the name of every entry of the directory that is a number, until one
// call returns true; whether one did.
template <typename Each>
bool AnyNumbered(int dir, const Each& each) {
    alignas(dirent64) char entries[8192];
    long n = 0;
    while ((n = ::syscall(SYS_getdents64, dir, entries, sizeof entries)) > 0) {
        for (long at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
            at += entry->d_reclen;
            if (IsNumber(entry->d_name) && each(entry->d_name)) return true;
        }
    }
    return false;
}

// The same tty: the same device number, and for a pseudo-terminal slave the same devpts
// instance as well, since each instance (a container's, say) numbers its own from 0. A real
// tty is the same whichever node reaches it.
bool SameTty(const struct stat& a, const struct stat& b) {
    return S_ISCHR(a.st_mode) && a.st_rdev == b.st_rdev && (!IsPseudoTerminalSlave(b.st_rdev) || a.st_dev == b.st_dev);
}

bool HasOpen(int proc, const char* pid, const struct stat& tty) {
    char path[sizeof(dirent64::d_name) + 4];
    std::snprintf(path, sizeof path, "%s/fd", pid);
    // Another user's process is not listed to an unprivileged one (EACCES), and a process
    // may end while it is read: either way nothing of it is seen.
    const posix::UniqueFd fds(posix::OffStandardStreams(::openat(proc, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (!fds.Valid()) return false;
    return AnyNumbered(fds.Get(), [&](const char* fd) {
        struct stat st {};
        return ::fstatat(fds.Get(), fd, &st, 0) == 0 && SameTty(st, tty);
    });
}

}  // namespace

bool OpenElsewhere(int fd) {
    struct stat tty {};
    if (::fstat(fd, &tty) != 0 || !S_ISCHR(tty.st_mode)) return false;
    const posix::UniqueFd proc(posix::OffStandardStreams(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (!proc.Valid()) return false;
    // This process as that /proc numbers it: the first process of a PID namespace that still
    // sees the outer /proc is 1 to getpid() but listed under its outer number. Nothing is
    // skipped where this /proc does not show this process at all.
    char self[24] = {};
    if (::readlinkat(proc.Get(), "self", self, sizeof self - 1) < 0) self[0] = 0;
    return AnyNumbered(proc.Get(), [&](const char* pid) {
        // This process's own descriptors are its own business: its earlier handles of the
        // port are kept out by the lock, and a host may hold the tty open itself.
        if (std::strcmp(pid, self) == 0) return false;
        return HasOpen(proc.Get(), pid, tty);
    });
}

}  // namespace kernel
