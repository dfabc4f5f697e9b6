/*
 * Finds serial ports straight from sysfs with a few system calls for each tty. Both entry points
 * run one shared scan, which hands each port to a callback while the class/tty directory is still
 * open, so that entry names resolve relative to its descriptor. The bare scan passes an empty
 * callback and keeps just the count. The listing's callback looks up the bus and the node's
 * access, then appends a block to a report that is written once the scan is over. The device name
 * a callback receives points into the scan's text buffer, which the next entry overwrites.
 */
#include "floor_scan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace compare {
namespace {

// The content of <entry>/<attribute>, zero-terminated, or -1.
ssize_t ReadAttribute(int dir, const char* entry, const char* attribute, char* out, std::size_t size) {
    char name[512];
    if (static_cast<std::size_t>(std::snprintf(name, sizeof name, "%s/%s", entry, attribute)) >= sizeof name) return -1;
    // O_NOFOLLOW concerns the last path component alone, so a class/tty entry that is itself a
    // symlink is still followed.
    const int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -1;
    // One byte is held back for the terminator; a longer attribute is cut at size - 1.
    const ssize_t n = ::read(fd, out, size - 1);
    ::close(fd);
    if (n >= 0) out[n] = 0;
    return n;
}

// True for a first line made of zeros alone: "0\n" qualifies, "4\n" and an empty line do not.
bool IsPlaceholder(const char* type) {
    if (*type == 0 || *type == '\n') return false;
    for (; *type != 0 && *type != '\n'; ++type) {
        if (*type != '0') return false;
    }
    return true;
}

bool IsBuiltInBus(std::string_view bus) {
    for (const char* builtIn : {"acpi", "amba", "isa", "pci", "platform", "pnp", "serial-base"}) {
        if (bus == builtIn) return true;
    }
    return false;
}

// The DEVNAME of the class/tty entry `name` of `dir` when it is a port, into `devName`.
bool IsPort(int dir, const char* name, std::string_view& devName, char* text, std::size_t size) {
    char path[512];
    char link[4096];
    if (static_cast<std::size_t>(std::snprintf(path, sizeof path, "%s/device", name)) >= sizeof path) return false;
    if (::readlinkat(dir, path, link, sizeof link) < 0) return false;
    // A missing `type` rules nothing out; the entry goes on to `uevent`, which reuses the same
    // buffer.
    if (ReadAttribute(dir, name, "type", text, size) >= 0 && IsPlaceholder(text)) return false;
    if (ReadAttribute(dir, name, "uevent", text, size) < 0) return false;
    const char* found = std::strstr(text, "DEVNAME=");
    if (found == nullptr) return false;
    found += 8;
    // The view ends before the newline: "MAJOR=4\nDEVNAME=ttyS0\n" gives "ttyS0".
    devName = std::string_view(found, std::strcspn(found, "\n"));
    return true;
}

// `visit(dir, name, devName)` for each port of the lean scan.
template <class Visit>
int LeanScan(const char* sys, Visit visit) {
    char path[512];
    std::snprintf(path, sizeof path, "%s/devices/virtual/tty", sys);
    // The names are short: each fits a string's own buffer, so the set costs one allocation.
    std::vector<std::string> virtualTtys;
    virtualTtys.reserve(128);
    // Without this directory the set stays empty and the scan goes on, filtering by the other
    // checks.
    if (DIR* dir = ::opendir(path)) {
        while (const dirent* entry = ::readdir(dir)) virtualTtys.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    std::sort(virtualTtys.begin(), virtualTtys.end());
    std::snprintf(path, sizeof path, "%s/class/tty", sys);
    DIR* ttys = ::opendir(path);
    if (ttys == nullptr) return -1;
    const int dir = ::dirfd(ttys);
    int ports = 0;
    char text[4096];
    while (const dirent* entry = ::readdir(ttys)) {
        const std::string_view name = entry->d_name;
        // Both sides compare as views, so a lookup builds no string; it relies on the sort above.
        if (name[0] == '.' || std::binary_search(virtualTtys.begin(), virtualTtys.end(), name,
                                                 [](std::string_view a, std::string_view b) { return a < b; })) {
            continue;
        }
        std::string_view devName;
        if (!IsPort(dir, entry->d_name, devName, text, sizeof text)) continue;
        ++ports;
        visit(dir, entry->d_name, devName);
    }
    ::closedir(ttys);
    return ports;
}

}  // namespace

int LeanFloorScan(const char* sys) {
    return LeanScan(sys, [](int, const char*, std::string_view) {});
}

int FloorListing(const char* sys, const char* dev) {
    std::string report;
    report.reserve(64 * 1024);
    const int ports = LeanScan(sys, [&](int dir, const char* name, std::string_view devName) {
        char path[4096];
        char bus[4096];
        std::snprintf(path, sizeof path, "%s/device/subsystem", name);
        const ssize_t n = ::readlinkat(dir, path, bus, sizeof bus);
        std::string_view busName = n > 0 ? std::string_view(bus, static_cast<std::size_t>(n)) : std::string_view();
        // "../../../bus/usb" loses 13 characters and leaves "usb". Without a slash, npos + 1 wraps
        // to 0 and nothing is removed, so an unreadable link stays empty and matches no built-in
        // bus.
        busName.remove_prefix(std::min(busName.size(), busName.rfind('/') + 1));
        const bool builtIn = IsBuiltInBus(busName);
        std::snprintf(path, sizeof path, "%s/%.*s", dev, static_cast<int>(devName.size()), devName.data());
        // Checked with the effective ids; any failure, a missing node included, counts as
        // restricted.
        const bool restricted = ::faccessat(AT_FDCWD, path, R_OK | W_OK, AT_EACCESS) != 0;
        char block[8192];
        const int length = std::snprintf(block, sizeof block,
                                         "%s\n    PortName: %s\n    In System Container: %s\n    Restricted: %s\n"
                                         "    UWP Accessible: %s\n\n",
                                         path, name, builtIn ? "TRUE" : "FALSE", restricted ? "TRUE" : "FALSE",
                                         builtIn && restricted ? "FALSE" : "TRUE");
        // snprintf returns the length the whole block would have had, so the append is capped at
        // the 8191 characters the buffer can hold.
        if (length > 0) report.append(block, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof block - 1));
    });
    if (ports > 0 && ::write(STDOUT_FILENO, report.data(), report.size()) < 0) return -1;
    return ports;
}

}  // namespace compare
