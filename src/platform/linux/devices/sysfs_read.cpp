#include "platform/linux/devices/sysfs_read.h"

#include "platform/posix/base/descriptors.h"

#include <algorithm>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>

namespace linux_os {
namespace {

constexpr std::size_t kMaxAttribute = 64 * 1024;

constexpr int kAttributeFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A failed read is the attribute's own answer (its driver may refuse it), unless there was no
// memory to give it.
void FailIfOutOfMemory(int error) {
    if (error == ENOMEM || error == ENOBUFS) throw LookupFailed(error);
}

// A sysfs holds no device nodes, and a mount without devices opens none: there an open
// reaches nothing that could act on being opened.
bool OpensNoDevice(int fd) {
    struct statfs fs {};
    return ::fstatfs(fd, &fs) == 0 && (fs.f_type == SYSFS_MAGIC || (fs.f_flags & ST_NODEV) != 0);
}

// openat(2) that fails with EXDEV rather than leave the mount of `dir` on the way.
int OpenWithinMount(int dir, const char* name, int flags) {
    open_how how{};
    how.flags = static_cast<__u64>(static_cast<unsigned>(flags));
    how.resolve = RESOLVE_NO_XDEV;
    return posix::OffStandardStreams(static_cast<int>(::syscall(SYS_openat2, dir, name, &how, sizeof how)));
}

// Failures that say nothing about `name` itself: the way left the mount, or the call is not
// there (an older kernel, a filter).
bool LeftMountOrUnsupported(int error) {
    return error == EXDEV || error == ENOSYS || error == EPERM || error == EINVAL || error == E2BIG;
}

// pread(2) rather than read(2): a FIFO or a socket refuses it (ESPIPE), so only a file
// answers, whatever an open at once reached.
ssize_t ReadSome(int fd, char* into, std::size_t size, std::size_t at) {
    while (true) {
        const ssize_t n = ::pread(fd, into, size, static_cast<off_t>(at));
        if (n >= 0 || errno != EINTR) return n;
    }
}

// The target of the symlink `name` in `dir` (or of the path `name` for AT_FDCWD).
std::optional<std::string_view> LinkTargetAt(int dir, const char* name, SysfsPath& out) {
    const ssize_t n = ::readlinkat(dir, name, out.text, sizeof out.text);
    if (n < 0) {
        if (errno != EINVAL) FailUnlessNotThere(errno);
        return std::nullopt;
    }
    // A target fills the buffer only when it is cut short: no symlink holds PATH_MAX bytes.
    if (static_cast<std::size_t>(n) >= sizeof out.text) {
        errno = ENAMETOOLONG;
        return std::nullopt;
    }
    out.size = static_cast<std::size_t>(n);
    out.text[out.size] = 0;
    return out.View();
}

}  // namespace

void FailUnlessNotThere(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
        case ENXIO:
        case ENODEV:
        case ELOOP:
        case ENAMETOOLONG:
        case EACCES:
        case EPERM:
        case ESTALE: return;
        default: throw LookupFailed(error);
    }
}

bool RelativeName::Set(std::string_view a, std::string_view b, std::string_view c) {
    if (a.size() + b.size() + c.size() >= sizeof text) return false;
    char* end = text;
    for (std::string_view part : {a, b, c}) end = std::copy(part.begin(), part.end(), end);
    *end = 0;
    return true;
}

std::optional<SysfsDir> SysfsDir::Open(const std::string& path) {
    posix::UniqueFd fd(posix::OffStandardStreams(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (!fd.Valid()) {
        FailUnlessNotThere(errno);
        return std::nullopt;
    }
    return SysfsDir(std::move(fd), Mount::Unknown);
}

std::optional<SysfsDir> SysfsDir::OpenToLookIn(const char* path) {
    posix::UniqueFd fd(posix::OffStandardStreams(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC)));
    if (!fd.Valid()) {
        FailUnlessNotThere(errno);
        return std::nullopt;
    }
    return SysfsDir(std::move(fd), Mount::Unknown);
}

bool SysfsDir::OpensAtOnce() const {
    if (mount_ == Mount::Unknown) mount_ = OpensNoDevice(fd_.Get()) ? Mount::NoDevices : Mount::Other;
    return mount_ == Mount::NoDevices;
}

std::optional<SysfsDir> SysfsDir::Enter(const char* name) const {
    constexpr int kFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    // A directory entered without leaving its mount is in that mount too.
    if (OpensAtOnce()) {
        posix::UniqueFd fd(OpenWithinMount(fd_.Get(), name, kFlags));
        if (fd.Valid()) return SysfsDir(std::move(fd), Mount::NoDevices);
        if (!LeftMountOrUnsupported(errno)) {
            FailUnlessNotThere(errno);
            return std::nullopt;
        }
    }
    posix::UniqueFd fd(posix::OffStandardStreams(::openat(fd_.Get(), name, kFlags)));
    if (!fd.Valid()) {
        FailUnlessNotThere(errno);
        return std::nullopt;
    }
    return SysfsDir(std::move(fd), Mount::Other);
}

std::optional<std::string_view> SysfsDir::ReadAttribute(const char* name, AttributeBuffer& out) const {
    posix::UniqueFd fd;
    if (OpensAtOnce()) {
        // What the open can reach is in the same mount, which opens no device; a directory,
        // a FIFO or a socket fails the read below, as nothing but a file can be read.
        fd = posix::UniqueFd(OpenWithinMount(fd_.Get(), name, kAttributeFlags));
        if (!fd.Valid() && !LeftMountOrUnsupported(errno)) {
            FailUnlessNotThere(errno);
            return std::nullopt;
        }
    }
    if (!fd.Valid()) {
        struct stat st {};
        if (::fstatat(fd_.Get(), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            FailUnlessNotThere(errno);
            return std::nullopt;
        }
        if (!S_ISREG(st.st_mode)) return std::nullopt;
        fd = posix::UniqueFd(posix::OffStandardStreams(::openat(fd_.Get(), name, kAttributeFlags)));
        if (!fd.Valid()) {
            FailUnlessNotThere(errno);
            return std::nullopt;
        }
        if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    }

    // A regular file gives less than asked only at its end: sysfs hands an attribute over
    // whole in the first read, so the read that would give nothing is spared.
    const ssize_t n = ReadSome(fd.Get(), out.page, sizeof out.page, 0);
    if (n < 0) {
        FailIfOutOfMemory(errno);
        return std::nullopt;
    }
    if (static_cast<std::size_t>(n) < sizeof out.page) return std::string_view(out.page, static_cast<std::size_t>(n));
    out.rest.assign(out.page, sizeof out.page);
    char chunk[4096];
    while (true) {
        const ssize_t more = ReadSome(fd.Get(), chunk, sizeof chunk, out.rest.size());
        if (more < 0) {
            FailIfOutOfMemory(errno);
            return std::nullopt;
        }
        out.rest.append(chunk, static_cast<std::size_t>(more));
        if (out.rest.size() > kMaxAttribute) return std::nullopt;
        if (static_cast<std::size_t>(more) < sizeof chunk) return std::string_view(out.rest);
    }
}

std::optional<std::string_view> SysfsDir::LinkTarget(const char* name, SysfsPath& out) const {
    return LinkTargetAt(fd_.Get(), name, out);
}

std::optional<std::string_view> SysfsDir::LinkTargetOf(const char* path, SysfsPath& out) {
    return LinkTargetAt(AT_FDCWD, path, out);
}

bool SysfsDir::IsDirectory(const char* name) const {
    struct stat st {};
    if (::fstatat(fd_.Get(), name, &st, 0) != 0) {
        FailUnlessNotThere(errno);
        return false;
    }
    return S_ISDIR(st.st_mode);
}

bool MayReadWrite(const char* path) { return ::faccessat(AT_FDCWD, path, R_OK | W_OK, AT_EACCESS) == 0; }

}  // namespace linux_os
