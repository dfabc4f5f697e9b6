// The few ways the backend looks at sysfs and the device directory. None of them opens a
// device: attributes are read only when they are regular files, through no final symlink,
// and device nodes are only ever looked at with access.
#pragma once

#include "platform/posix/base/unique_fd.h"

#include <ctime>
#include <exception>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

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

// What tells one directory entry from another made in its place: its inode number and the
// moment its inode last changed. sysfs numbers every node afresh; a file system that hands a
// freed number out again gives the new entry another change time.
struct EntryStamp {
    ino_t inode;
    timespec changed;

    bool operator==(const EntryStamp& other) const {
        return inode == other.inode && changed.tv_sec == other.changed.tv_sec &&
               changed.tv_nsec == other.changed.tv_nsec;
    }
    bool operator!=(const EntryStamp& other) const { return !(*this == other); }
};

struct DirectoryEntry {
    std::string name;
    ino_t inode;  // sysfs gives every node a number of its own: an entry made again has another

    bool operator==(const DirectoryEntry& other) const { return inode == other.inode && name == other.name; }
};

// A directory held by a descriptor good for nothing but looking inside it (O_PATH), so that
// a name in it costs one step of path walk rather than a walk from the root: sysfs device
// paths run a dozen components deep, and walking them again for every attribute was most of
// a listing's time.
class SysfsDir {
public:
    // Links followed; nothing when `path` leads to no directory (or to one beyond reach).
    static std::optional<SysfsDir> Open(const std::string& path);
    // The same, held so that its entries can be read too, through the same descriptor.
    static std::optional<SysfsDir> OpenToList(const std::string& path);
    // A directory at a relative path from this one, links followed: "device", "..",
    // "ttyUSB0/device".
    std::optional<SysfsDir> Enter(const std::string& name) const;

    // The canonical path, every link resolved.
    std::optional<std::string> RealPath() const;

    // The content of the regular file `name` of at most 64 KiB (sysfs attributes hold a page
    // at most); nothing when it is missing, unreadable, not a regular file or larger.
    // Within the mount of a sysfs (the kernel's /sys) the file is opened at once: sysfs holds
    // no device nodes and no FIFOs. Anywhere else it is opened only once it is known to be a
    // regular file.
    std::optional<std::string> ReadAttribute(const std::string& name) const;

    // The target of the symlink `name` as written; nothing when it is not a symlink.
    std::optional<std::string> LinkTarget(const std::string& name) const;

    // The stamp of the entry `name`, no final link followed; with errno telling why not.
    std::optional<EntryStamp> Stamp(const std::string& name) const;

    // Whether `name` is a symlink whose target reads `expected` (for no `expected`: no symlink).
    bool LinkTargetIs(const std::string& name, const std::optional<std::string>& expected) const;

    // Of a directory held by OpenToList, once: its entries in the order it gives them, without
    // "." and ".."; and whether they are exactly `entries`, in that order.
    std::vector<DirectoryEntry> Entries() const;
    bool Holds(const std::vector<DirectoryEntry>& entries) const;

    // The last component of the target of the symlink `name` (`subsystem` -> ../../bus/usb
    // gives "usb"); nothing when it is not a symlink.
    std::optional<std::string> LinkTargetName(const std::string& name) const;

private:
    enum class Mount { Unknown, Sysfs, Other };
    SysfsDir(posix::UniqueFd fd, std::string path, Mount mount)
        : fd_(std::move(fd)), path_(std::move(path)), mount_(mount) {}
    static std::optional<SysfsDir> OpenWith(const std::string& path, int flags);
    // Asked of the kernel once, when first needed.
    bool InSysfs() const;

    posix::UniqueFd fd_;
    std::string path_;  // as it was reached, for realpath(3) where /proc cannot name the directory
    mutable Mount mount_;  // Sysfs: a directory of a sysfs, reached without leaving that mount
};

// The entries of a directory in the order it gives them, without "." and ".."; empty when it
// cannot be read.
std::vector<DirectoryEntry> DirectoryEntries(const std::string& dir);

// Whether the directory `dir` gives exactly `entries`, in that order; read without keeping
// what it gives.
bool DirectoryHolds(const std::string& dir, const std::vector<DirectoryEntry>& entries);

// The stamp of `name` in `dir` (or of the path `name` for AT_FDCWD), no final link followed;
// nothing when it cannot be looked at, with errno telling why.
std::optional<EntryStamp> StampOf(int dir, const char* name);

// Whether `name` in `dir` (or the path `name` for AT_FDCWD) is a symlink whose target reads
// `expected`, or, for no `expected`, no symlink.
bool LinkTargetIs(int dir, const char* name, const std::optional<std::string>& expected);

// Whether the calling user, by its effective ids, may open `path` for reading and writing.
bool MayReadWrite(const std::string& path);

// Whether `path` lies strictly inside `dir` (both canonical).
bool IsInside(const std::string& path, const std::string& dir);

// The canonical path of the directory `dir`, given the canonical path of something that may
// lie inside it. When `dir` as written already begins `inside`, it is canonical itself (each
// leading part of a canonical path is one) and the kernel need not be asked; otherwise it is.
// Nothing when `dir` leads to no directory.
std::optional<std::string> CanonicalDir(const std::string& dir, const std::string& inside);

}  // namespace linux_os
