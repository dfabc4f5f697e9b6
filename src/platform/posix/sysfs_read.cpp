/*
 * Wraps the file system calls that inspect sysfs and device paths, turning failures into an empty
 * optional, an empty list or false instead of an exception or an error code. Descriptors,
 * directory streams and malloc'ed strings sit in small owners, so early returns release them. The
 * functions share no state and can be called in any order.
 */
#include "platform/posix/sysfs_read.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace posix {
namespace {

constexpr std::size_t kMaxAttribute = 64 * 1024;

// Owns one descriptor and closes it once, hence no copies; a negative value from a failed open is
// held but not closed.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

}  // namespace

std::optional<std::string> ReadAttribute(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // The path may change after lstat. O_NOFOLLOW refuses a link put there since, O_NONBLOCK keeps
    // a FIFO from blocking the open, and the fstat below checks the file really opened.
    const Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;

    std::string content;
    char chunk[4096];
    while (true) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return content;
        content.append(chunk, static_cast<std::size_t>(n));
        // Checked after each chunk, so memory stays within one chunk of the limit even if the
        // reported size is wrong; exactly 65536 bytes still pass.
        if (content.size() > kMaxAttribute) return std::nullopt;
    }
}

std::optional<std::string> RealPath(const std::string& path) {
    // Given a null buffer, realpath allocates the result with malloc, so it must go back through
    // free.
    const std::unique_ptr<char, FreeDeleter> resolved(::realpath(path.c_str(), nullptr));
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

std::optional<std::string> LinkTargetName(const std::string& link) {
    std::string target(256, '\0');
    while (true) {
        const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
        if (n < 0) return std::nullopt;
        // readlink cuts a long target silently and adds no terminator. A result that fills the
        // buffer may be cut, so only a shorter one is accepted; otherwise the buffer doubles from
        // 256 up to 65536 bytes.
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            break;
        }
        if (target.size() >= kMaxAttribute) return std::nullopt;
        target.resize(target.size() * 2);
    }
    while (!target.empty() && target.back() == '/') target.pop_back();
    const std::size_t slash = target.rfind('/');
    return slash == std::string::npos ? target : target.substr(slash + 1);
}

std::vector<std::string> DirectoryEntries(const std::string& dir) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, DirCloser> stream(::opendir(dir.c_str()));
    if (!stream) return names;
    // A read error also yields null, so the names gathered until then are returned.
    while (const dirent* entry = ::readdir(stream.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    return names;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MayReadWrite(const std::string& path) { return ::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) == 0; }

bool IsInside(const std::string& path, const std::string& dir) {
    // The separator check keeps /sys/devices2 out of /sys/devices; the length check excludes the
    // directory itself, with or without a trailing slash.
    return path.size() > dir.size() + 1 && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
}

}  // namespace posix
