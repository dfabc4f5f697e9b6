// Device paths compared by the device they lead to, and the last listing kept in the user's
// state directory ($XDG_STATE_HOME/qev-uart, else ~/.local/state/qev-uart).
#include "platform/ports.h"

#include "platform/user_directories.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace host {
namespace {

constexpr const char* kRecord = "listing";

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// A directory that only its owner, this user, can change: no one else can swap what lies in it.
bool OwnOnly(int fd) {
    struct stat about {};
    if (::fstat(fd, &about) != 0 || !S_ISDIR(about.st_mode) || about.st_uid != ::geteuid()) return false;
    const bool othersWrite = (about.st_mode & S_IWOTH) != 0;
    const bool groupWrites = (about.st_mode & S_IWGRP) != 0 && about.st_gid != ::getegid();
    return !othersWrite && !groupWrites;
}

// `name` in the directory `parent`, which is the user's own: a link is followed only when it
// is the user's too, and what it leads to must be the user's own directory. A missing one is
// made, 0700.
Descriptor OpenOwnDirectory(int parent, const std::string& name) {
    struct stat link {};
    if (::fstatat(parent, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT || (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)) {
            return Descriptor();
        }
    } else if (S_ISLNK(link.st_mode) && link.st_uid != ::geteuid()) {
        return Descriptor();
    }
    Descriptor opened(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened || !OwnOnly(opened.Get())) return Descriptor();
    return opened;
}

// The state directory, made when missing and held open so that a later change of any path
// to it is not followed; none when it is not the user's own (a home directory of another
// user, as under sudo, or a base that others may write).
Descriptor StateDirectory() {
    const std::optional<XdgDirectory> place = FindUserDirectory(UserDirectory::State);
    if (!place) return Descriptor();
    Descriptor directory(::open(place->base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory || !OwnOnly(directory.Get())) return Descriptor();
    for (const std::string& name : place->below) {
        directory = OpenOwnDirectory(directory.Get(), name);
        if (!directory) return Descriptor();
    }
    return directory;
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

const char* const kListingRecordPlace = "$XDG_STATE_HOME/qev-uart, or ~/.local/state/qev-uart";

bool SameDevice(const std::string& a, const std::string& b) {
    struct stat one {};
    struct stat other {};
    if (stat(a.c_str(), &one) != 0 || stat(b.c_str(), &other) != 0) return false;
    return S_ISCHR(one.st_mode) && one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

bool IsPseudoTerminal(const std::string& path) {
    struct stat about {};
    if (stat(path.c_str(), &about) != 0 || !S_ISCHR(about.st_mode)) return false;
    // The kernel's pseudo-terminal slaves have the majors 136 to 143 (Unix98) or 3 (BSD);
    // its multiplexer, /dev/ptmx, is 5:2.
    const unsigned kind = major(about.st_rdev);
    return (kind >= 136 && kind <= 143) || kind == 3 || (kind == 5 && minor(about.st_rdev) == 2);
}

ListingRecord ReadListingRecord() {
    ListingRecord record;
    const Descriptor directory = StateDirectory();
    if (!directory) return record;
    record.kept = true;
    const Descriptor in(::openat(directory.Get(), kRecord, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!in) return record;
    std::string text;
    char chunk[4096];
    for (ssize_t got; (got = ::read(in.Get(), chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return record;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    std::vector<std::string> paths;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) break;  // a line cut off is no path
        paths.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    record.paths = std::move(paths);
    return record;
}

void WriteListingRecord(const std::vector<std::string>& paths) {
    const Descriptor directory = StateDirectory();
    if (!directory) return;
    std::string text;
    for (const std::string& p : paths) text += p + '\n';
    // Written aside and renamed, so that a listing running beside a send is read whole.
    const std::string aside = std::string(kRecord) + "." + std::to_string(::getpid());
    bool good = false;
    {
        const Descriptor out(
            ::openat(directory.Get(), aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!out) return;
        good = WriteAll(out.Get(), text);
    }
    if (!good || ::renameat(directory.Get(), aside.c_str(), directory.Get(), kRecord) != 0) {
        ::unlinkat(directory.Get(), aside.c_str(), 0);
    }
}

}  // namespace host
