/*
 * Counts serial ports under a sysfs root with few system calls. Both entry points run the same
 * template, which walks class/tty and passes each name its skip test lets through to the port
 * check; they differ only in that test. An entry that cannot be read simply is not counted, while
 * an unreadable class/tty gives -1.
 */
#include "floor_scan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace compare {
namespace {

// The content of <entry>/<attribute>, zero-terminated, or -1.
ssize_t ReadAttribute(int dir, const char* entry, const char* attribute, char* out, std::size_t size) {
    char name[512];
    if (static_cast<std::size_t>(std::snprintf(name, sizeof name, "%s/%s", entry, attribute)) >= sizeof name) return -1;
    // O_NOFOLLOW refuses only a link in the last component, so an entry that is itself a link is
    // still followed.
    const int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -1;
    const ssize_t n = ::read(fd, out, size - 1);
    ::close(fd);
    if (n >= 0) out[n] = 0;
    return n;
}

// True for "0\n", false for "4\n" and for an empty text, which says nothing about the port.
bool IsPlaceholder(const char* type) {
    if (*type == 0 || *type == '\n') return false;
    for (; *type != 0 && *type != '\n'; ++type) {
        if (*type != '0') return false;
    }
    return true;
}

// Whether the class/tty entry `name` of `dir` is a port.
bool IsPort(int dir, const char* name) {
    char path[512];
    char link[4096];
    if (static_cast<std::size_t>(std::snprintf(path, sizeof path, "%s/device", name)) >= sizeof path) return false;
    // Only the link's existence matters, so its text is left unterminated and unread.
    if (::readlinkat(dir, path, link, sizeof link) < 0) return false;
    char text[4096];
    // A missing `type` does not rule a port out; only one that reads zero does.
    if (ReadAttribute(dir, name, "type", text, sizeof text) >= 0 && IsPlaceholder(text)) return false;
    if (ReadAttribute(dir, name, "uevent", text, sizeof text) < 0) return false;
    return std::strstr(text, "DEVNAME=") != nullptr;
}

template <class Skip>
int Scan(const char* sys, Skip skip) {
    char path[512];
    std::snprintf(path, sizeof path, "%s/class/tty", sys);
    DIR* ttys = ::opendir(path);
    if (ttys == nullptr) return -1;
    // The descriptor belongs to `ttys` and is closed with it.
    const int dir = ::dirfd(ttys);
    int ports = 0;
    while (const dirent* entry = ::readdir(ttys)) {
        if (entry->d_name[0] == '.' || skip(entry->d_name)) continue;
        if (IsPort(dir, entry->d_name)) ++ports;
    }
    ::closedir(ttys);
    return ports;
}

}  // namespace

int FloorScan(const char* sys) {
    return Scan(sys, [](const char*) { return false; });
}

int LeanFloorScan(const char* sys) {
    char path[512];
    std::snprintf(path, sizeof path, "%s/devices/virtual/tty", sys);
    // The names are short: each fits a string's own buffer, so the set costs one allocation.
    std::vector<std::string> virtualTtys;
    virtualTtys.reserve(128);
    // If this directory cannot be opened the set stays empty, nothing is skipped, and the count
    // matches FloorScan's.
    if (DIR* dir = ::opendir(path)) {
        while (const dirent* entry = ::readdir(dir)) virtualTtys.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    std::sort(virtualTtys.begin(), virtualTtys.end());
    return Scan(sys, [&](const char* name) {
        // Comparing views spares building a string for each name looked up.
        return std::binary_search(virtualTtys.begin(), virtualTtys.end(), std::string_view(name),
                                  [](std::string_view a, std::string_view b) { return a < b; });
    });
}

}  // namespace compare
