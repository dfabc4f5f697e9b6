#include "floor_scan.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace compare {
namespace {

// The content of <entry>/<attribute>, zero-terminated, or -1.
ssize_t ReadAttribute(int dir, const char* entry, const char* attribute, char* out, std::size_t size) {
    char name[512];
    if (static_cast<std::size_t>(std::snprintf(name, sizeof name, "%s/%s", entry, attribute)) >= sizeof name) return -1;
    const int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -1;
    const ssize_t n = ::read(fd, out, size - 1);
    ::close(fd);
    if (n >= 0) out[n] = 0;
    return n;
}

bool IsPlaceholder(const char* type) {
    if (*type == 0 || *type == '\n') return false;
    for (; *type != 0 && *type != '\n'; ++type) {
        if (*type != '0') return false;
    }
    return true;
}

}  // namespace

int FloorScan(const char* sys) {
    char path[512];
    std::snprintf(path, sizeof path, "%s/class/tty", sys);
    DIR* ttys = ::opendir(path);
    if (ttys == nullptr) return -1;
    const int dir = ::dirfd(ttys);
    int ports = 0;
    while (const dirent* entry = ::readdir(ttys)) {
        if (entry->d_name[0] == '.') continue;
        char name[512];
        char link[4096];
        if (static_cast<std::size_t>(std::snprintf(name, sizeof name, "%s/device", entry->d_name)) >= sizeof name) continue;
        if (::readlinkat(dir, name, link, sizeof link) < 0) continue;
        char text[4096];
        if (ReadAttribute(dir, entry->d_name, "type", text, sizeof text) >= 0 && IsPlaceholder(text)) continue;
        if (ReadAttribute(dir, entry->d_name, "uevent", text, sizeof text) < 0) continue;
        if (std::strstr(text, "DEVNAME=") != nullptr) ++ports;
    }
    ::closedir(ttys);
    return ports;
}

}  // namespace compare
