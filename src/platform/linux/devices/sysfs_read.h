// The few ways the backend looks at sysfs and the device directory. None of them opens a
// device: attributes are read only when they are regular files, through no final symlink,
// and device nodes are only ever looked at with access. What is read lands in the caller's
// buffers, so that a look allocates nothing.
#pragma once

#include "platform/linux/devices/sysfs_attributes.h"
#include "platform/posix/base/unique_fd.h"

#include <cerrno>
#include <dirent.h>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

namespace linux_os {

// A lookup that failed for want of the system's resources (no descriptor or no memory left)
// rather than because what it looked for is not there or not for this user: what it belongs
// to cannot be read whole, which is not the same as having found nothing. Every lookup below
// throws it; every descriptor they open is above the standard streams' numbers.
class LookupFailed : public std::exception {
public:
    explicit LookupFailed(int error) : error_(error) {}
    int Error() const { return error_; }
    const char* what() const noexcept override { return "sysfs lookup failed"; }

private:
    int error_;
};

// What a failed lookup says of its name: not there, not a directory or a link where one was
// needed, or not for this user (unreadable parts read as absent). Any other failure says
// nothing of the name, and throws LookupFailed.
void FailUnlessNotThere(int error);

// Room for an attribute: sysfs hands out a page at most, which the first part holds; a longer
// regular file of another file system goes on in the second, up to 64 KiB.
struct AttributeBuffer {
    char page[4096];
    std::string rest;
};

// A name below a directory, built in place: "ttyUSB0/device", "../../devices/.../subsystem".
struct RelativeName {
    char text[PATH_MAX];

    // False when the pieces do not fit.
    bool Set(std::string_view a, std::string_view b = {}, std::string_view c = {});
};

// A directory held by a descriptor, so that a name in it costs one step of path walk rather
// than a walk from the root.
class SysfsDir {
public:
    // Links followed; nothing when `path` leads to no directory (or to one beyond reach).
    // Held to list its entries too (ForEachEntry).
    static std::optional<SysfsDir> Open(const std::string& path);
    // Held for lookups inside it only (O_PATH).
    static std::optional<SysfsDir> OpenToLookIn(const char* path);
    // LinkTarget of a path of its own.
    static std::optional<std::string_view> LinkTargetOf(const char* path, SysfsPath& out);

    // The content of the regular file `name` (relative to this directory); nothing when it is
    // missing, unreadable, not a regular file or larger than 64 KiB. Within a mount that opens
    // no device (a sysfs, as the kernel's /sys, or a mount without devices) the file is opened
    // at once and read with pread, which only a file answers: an open, a read and a close.
    // Anywhere else it is opened only once it is known to be a regular file.
    std::optional<std::string_view> ReadAttribute(const char* name, AttributeBuffer& out) const;

    // The target of the symlink `name` as written; nothing when it is not a symlink (errno
    // EINVAL) or cannot be looked at (errno tells why).
    std::optional<std::string_view> LinkTarget(const char* name, SysfsPath& out) const;

    // Whether `name` leads to a directory, links followed.
    bool IsDirectory(const char* name) const;

    // A directory below this one, held for its own lookups (O_PATH).
    std::optional<SysfsDir> Enter(const char* name) const;

    // Calls `visit(name)` for each entry but "." and "..", in the order the directory gives
    // them. The entries come straight from getdents64 into the stack.
    template <class Visit>
    void ForEachEntry(Visit visit) const {
        alignas(dirent64) char buffer[16 * 1024];
        while (true) {
            const ssize_t n = ::getdents64(fd_.Get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) FailUnlessNotThere(errno);
            if (n <= 0) return;
            for (ssize_t at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                at += entry->d_reclen;
                const std::string_view name = entry->d_name;
                if (name != "." && name != "..") visit(name);
            }
        }
    }

private:
    enum class Mount { Unknown, NoDevices, Other };
    SysfsDir(posix::UniqueFd fd, Mount mount) : fd_(std::move(fd)), mount_(mount) {}
    // Asked of the kernel once, when first needed; a directory entered inherits the answer.
    bool OpensAtOnce() const;

    posix::UniqueFd fd_;
    // NoDevices: a directory of a sysfs or of a mount without devices, reached without leaving it
    mutable Mount mount_;
};

// Whether the calling user, by its effective ids, may open `path` for reading and writing.
bool MayReadWrite(const char* path);

}  // namespace linux_os
