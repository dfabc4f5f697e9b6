#include "platform/linux/devices/sysfs_read.h"

#include "platform/posix/base/descriptors.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace linux_os {
namespace {

constexpr std::size_t kMaxAttribute = 64 * 1024;

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

constexpr int kDirFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr int kAttributeFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// What a failed lookup says of its name: not there, not a directory or a link where one was
// needed, or not for this user (unreadable parts read as absent). Any other failure says
// nothing of the name, and fails the lookup.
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

// A failed read is the attribute's own answer (its driver may refuse it), unless there was no
// memory to give it.
void FailIfOutOfMemory(int error) {
    if (error == ENOMEM || error == ENOBUFS) throw LookupFailed(error);
}

bool IsSysfs(int fd) {
    struct statfs fs {};
    return ::fstatfs(fd, &fs) == 0 && fs.f_type == SYSFS_MAGIC;
}

// openat(2) that fails with EXDEV rather than leave the mount of `dir` on the way.
int OpenWithinMount(int dir, const std::string& name, int flags) {
    open_how how{};
    how.flags = static_cast<__u64>(static_cast<unsigned>(flags));
    how.resolve = RESOLVE_NO_XDEV;
    return posix::OffStandardStreams(static_cast<int>(::syscall(SYS_openat2, dir, name.c_str(), &how, sizeof how)));
}

// Failures that say nothing about `name` itself: the way left the mount, or the call is not
// there (an older kernel, a filter).
bool LeftMountOrUnsupported(int error) {
    return error == EXDEV || error == ENOSYS || error == EPERM || error == EINVAL || error == E2BIG;
}

// What a failed readlinkat says: EINVAL, that the name is not a link.
template <class T>
std::optional<T> NotALink() {
    if (errno != EINVAL) FailUnlessNotThere(errno);
    return std::nullopt;
}

// `use` of the target of the symlink `name` in `dir`; nothing when it is not a symlink. Sysfs
// targets fit the buffer on the stack: the string grows only for longer ones.
template <class Use>
auto WithLinkTarget(int dir, const char* name, Use use) -> std::optional<decltype(use(std::string_view()))> {
    char buffer[1024];
    const ssize_t n = ::readlinkat(dir, name, buffer, sizeof buffer);
    if (n < 0) return NotALink<decltype(use(std::string_view()))>();
    if (static_cast<std::size_t>(n) < sizeof buffer) return use(std::string_view(buffer, static_cast<std::size_t>(n)));
    std::string target(2 * sizeof buffer, '\0');
    while (true) {
        const ssize_t m = ::readlinkat(dir, name, target.data(), target.size());
        if (m < 0) return NotALink<decltype(use(std::string_view()))>();
        if (static_cast<std::size_t>(m) < target.size())
            return use(std::string_view(target.data(), static_cast<std::size_t>(m)));
        if (target.size() >= kMaxAttribute) return std::nullopt;
        target.resize(target.size() * 2);
    }
}

std::string Copy(std::string_view text) { return std::string(text); }

// Calls `visit(name, inode)` for each entry of `dir` but "." and "..", in the order the
// directory gives them, until it returns false; whether every entry was visited. The entries
// come straight from getdents64 into the stack: no stream to allocate, no descriptor flags
// asked and set again.
template <class Visit>
bool VisitEntries(int fd, Visit visit) {
    alignas(dirent64) char buffer[16 * 1024];
    while (true) {
        const ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            FailUnlessNotThere(errno);
            return false;
        }
        if (n == 0) return true;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            at += entry->d_reclen;
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (!visit(name, static_cast<ino_t>(entry->d_ino))) return false;
        }
    }
}

template <class Visit>
bool VisitEntries(const std::string& dir, Visit visit) {
    const posix::UniqueFd fd(posix::OffStandardStreams(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (!fd.Valid()) {
        FailUnlessNotThere(errno);
        return false;
    }
    return VisitEntries(fd.Get(), visit);
}

std::vector<DirectoryEntry> EntriesOf(int fd) {
    std::vector<DirectoryEntry> entries;
    entries.reserve(128);  // a machine's ttys, virtual consoles among them, in one allocation
    VisitEntries(fd, [&](std::string_view name, ino_t inode) {
        entries.push_back({std::string(name), inode});
        return true;
    });
    return entries;
}

bool HoldsExactly(int fd, const std::vector<DirectoryEntry>& entries) {
    std::size_t next = 0;
    const bool whole = VisitEntries(fd, [&](std::string_view name, ino_t inode) {
        if (next == entries.size() || entries[next].inode != inode || entries[next].name != name) return false;
        ++next;
        return true;
    });
    return whole && next == entries.size();
}

std::optional<std::string> LibraryRealPath(const std::string& path) {
    const std::unique_ptr<char, FreeDeleter> resolved(::realpath(path.c_str(), nullptr));
    if (!resolved) {
        FailUnlessNotThere(errno);
        return std::nullopt;
    }
    return std::string(resolved.get());
}

}  // namespace

std::optional<SysfsDir> SysfsDir::OpenWith(const std::string& path, int flags) {
    posix::UniqueFd fd(posix::OffStandardStreams(::open(path.c_str(), flags)));
    if (!fd.Valid()) {
        FailUnlessNotThere(errno);
        return std::nullopt;
    }
    return SysfsDir(std::move(fd), path, Mount::Unknown);
}

std::optional<SysfsDir> SysfsDir::Open(const std::string& path) { return OpenWith(path, kDirFlags); }

std::optional<SysfsDir> SysfsDir::OpenToList(const std::string& path) {
    return OpenWith(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool SysfsDir::InSysfs() const {
    if (mount_ == Mount::Unknown) mount_ = IsSysfs(fd_.Get()) ? Mount::Sysfs : Mount::Other;
    return mount_ == Mount::Sysfs;
}

std::vector<DirectoryEntry> SysfsDir::Entries() const { return EntriesOf(fd_.Get()); }

bool SysfsDir::Holds(const std::vector<DirectoryEntry>& entries) const { return HoldsExactly(fd_.Get(), entries); }

std::optional<SysfsDir> SysfsDir::Enter(const std::string& name) const {
    // A directory entered without leaving a sysfs mount is in that sysfs too.
    if (InSysfs()) {
        posix::UniqueFd fd(OpenWithinMount(fd_.Get(), name, kDirFlags));
        if (fd.Valid()) return SysfsDir(std::move(fd), path_ + "/" + name, Mount::Sysfs);
        if (!LeftMountOrUnsupported(errno)) {
            FailUnlessNotThere(errno);
            return std::nullopt;
        }
    }
    posix::UniqueFd fd(posix::OffStandardStreams(::openat(fd_.Get(), name.c_str(), kDirFlags)));
    if (!fd.Valid()) {
        FailUnlessNotThere(errno);
        return std::nullopt;
    }
    return SysfsDir(std::move(fd), path_ + "/" + name, Mount::Other);
}

std::optional<std::string> SysfsDir::RealPath() const {
    // The kernel names what the descriptor holds; realpath(3) would read every component of
    // the path again as a possible link.
    char name[PATH_MAX];
    const std::string fdLink = "/proc/self/fd/" + std::to_string(fd_.Get());
    const ssize_t n = ::readlink(fdLink.c_str(), name, sizeof name);
    constexpr std::string_view kDeleted = " (deleted)";
    const std::string_view named(name, n > 0 ? static_cast<std::size_t>(n) : 0);
    // Without /proc, or for what the kernel cannot name as a plain path, the library call.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof name || named.front() != '/' ||
        (named.size() >= kDeleted.size() && named.substr(named.size() - kDeleted.size()) == kDeleted)) {
        return LibraryRealPath(path_);
    }
    return std::string(named);
}

std::optional<std::string> SysfsDir::ReadAttribute(const std::string& name) const {
    posix::UniqueFd fd;
    if (InSysfs()) {
        // What the open can reach is a file or a directory of the same sysfs; a directory
        // fails the read below, as nothing but a regular file can be read.
        fd = posix::UniqueFd(OpenWithinMount(fd_.Get(), name, kAttributeFlags));
        if (!fd.Valid() && !LeftMountOrUnsupported(errno)) {
            FailUnlessNotThere(errno);
            return std::nullopt;
        }
    }
    if (!fd.Valid()) {
        struct stat st {};
        if (::fstatat(fd_.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            FailUnlessNotThere(errno);
            return std::nullopt;
        }
        if (!S_ISREG(st.st_mode)) return std::nullopt;
        fd = posix::UniqueFd(posix::OffStandardStreams(::openat(fd_.Get(), name.c_str(), kAttributeFlags)));
        if (!fd.Valid()) {
            FailUnlessNotThere(errno);
            return std::nullopt;
        }
        if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    }

    std::string content;
    char chunk[4096];
    while (true) {
        const ssize_t n = ::read(fd.Get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            FailIfOutOfMemory(errno);
            return std::nullopt;
        }
        content.append(chunk, static_cast<std::size_t>(n));
        if (content.size() > kMaxAttribute) return std::nullopt;
        // A regular file gives less than asked only at its end: sysfs hands an attribute over
        // whole in the first read, so the read that would give nothing is spared.
        if (static_cast<std::size_t>(n) < sizeof chunk) return content;
    }
}

std::optional<std::string> SysfsDir::LinkTarget(const std::string& name) const {
    return WithLinkTarget(fd_.Get(), name.c_str(), Copy);
}

std::optional<EntryStamp> SysfsDir::Stamp(const std::string& name) const { return StampOf(fd_.Get(), name.c_str()); }

bool SysfsDir::LinkTargetIs(const std::string& name, const std::optional<std::string>& expected) const {
    return linux_os::LinkTargetIs(fd_.Get(), name.c_str(), expected);
}

std::optional<std::string> SysfsDir::LinkTargetName(const std::string& name) const {
    return WithLinkTarget(fd_.Get(), name.c_str(), [](std::string_view target) {
        while (!target.empty() && target.back() == '/') target.remove_suffix(1);
        const std::size_t slash = target.rfind('/');
        return std::string(slash == std::string_view::npos ? target : target.substr(slash + 1));
    });
}

std::vector<DirectoryEntry> DirectoryEntries(const std::string& dir) {
    const std::optional<SysfsDir> held = SysfsDir::OpenToList(dir);
    return held ? held->Entries() : std::vector<DirectoryEntry>();
}

bool DirectoryHolds(const std::string& dir, const std::vector<DirectoryEntry>& entries) {
    const std::optional<SysfsDir> held = SysfsDir::OpenToList(dir);
    return held ? held->Holds(entries) : entries.empty();
}

std::optional<EntryStamp> StampOf(int dir, const char* name) {
    struct stat st {};
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        FailUnlessNotThere(errno);
        return std::nullopt;
    }
    return EntryStamp{st.st_ino, st.st_ctim};
}

bool LinkTargetIs(int dir, const char* name, const std::optional<std::string>& expected) {
    const std::optional<bool> same =
        WithLinkTarget(dir, name, [&](std::string_view target) { return expected && target == *expected; });
    return same ? *same : !expected;
}

bool MayReadWrite(const std::string& path) { return ::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0; }

bool IsInside(const std::string& path, const std::string& dir) {
    return path.size() > dir.size() + 1 && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
}

std::optional<std::string> CanonicalDir(const std::string& dir, const std::string& inside) {
    if (!dir.empty() && dir.front() == '/' && IsInside(inside, dir)) return dir;
    const std::optional<SysfsDir> held = SysfsDir::Open(dir);
    return held ? held->RealPath() : std::nullopt;
}

}  // namespace linux_os
