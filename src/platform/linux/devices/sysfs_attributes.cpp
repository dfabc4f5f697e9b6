/*
 * Parses uevent lines, attribute values, device names and link targets by slicing string views.
 * The views handed back point into the caller's text, so that text must outlive them. ResolveLink
 * alone writes characters, into the caller's SysfsPath, and takes its ".." steps through Parent;
 * the placeholder test trims its input first.
 */
#include "platform/linux/devices/sysfs_attributes.h"

#include <algorithm>

namespace linux_os {

std::optional<std::string_view> UeventValue(std::string_view uevent, std::string_view key) {
    while (!uevent.empty()) {
        const std::size_t end = uevent.find('\n');
        const std::string_view line = uevent.substr(0, end);
        // The size test keeps the index in range, and the '=' test stops a key from matching a
        // longer one that begins with it. "KEY=" yields an empty value, not nullopt.
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=') {
            return line.substr(key.size() + 1);
        }
        if (end == std::string_view::npos) break;
        uevent.remove_prefix(end + 1);
    }
    return std::nullopt;
}

bool IsValidDevName(std::string_view devName) {
    if (devName.empty() || devName.front() == '/' || devName.find('\0') != std::string_view::npos) return false;
    while (true) {
        const std::size_t end = devName.find('/');
        const std::string_view part = devName.substr(0, end);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string_view::npos) return true;
        // After a trailing '/' an empty rest remains, which the next round rejects as an empty
        // part.
        devName.remove_prefix(end + 1);
    }
}

bool IsPlaceholderType(std::string_view typeAttribute) {
    const std::string_view value = TrimAttribute(typeAttribute);
    // "0\n" counts as a placeholder; a blank attribute does not.
    return !value.empty() && value.find_first_not_of('0') == std::string_view::npos;
}

std::string_view TrimAttribute(std::string_view value) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t first = value.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const std::size_t last = value.find_last_not_of(kBlanks);
    return value.substr(first, last - first + 1);
}

bool ResolveLink(std::string_view dir, std::string_view target, SysfsPath& out) {
    if (target.empty() || target.front() == '/') return false;
    std::size_t size = 0;
    // Applies one component to the path built so far. From "class/tty/ttyS0", three ".." steps
    // take size from 15 to 9, 5 and 0; a fourth fails.
    const auto step = [&](std::string_view part) {
        if (part.empty() || part == ".") return true;
        if (part == "..") {
            if (size == 0) return false;
            size = Parent(std::string_view(out.text, size)).size();
            return true;
        }
        const std::size_t slash = size == 0 ? 0 : 1;
        // Equality is refused too, since the closing zero needs a byte.
        if (size + slash + part.size() >= sizeof out.text) return false;
        if (slash != 0) out.text[size] = '/';
        std::copy(part.begin(), part.end(), out.text + size + slash);
        size += slash + part.size();
        return true;
    };
    for (std::string_view text : {dir, target}) {
        while (!text.empty()) {
            const std::size_t end = text.find('/');
            if (!step(text.substr(0, end))) return false;
            if (end == std::string_view::npos) break;
            text.remove_prefix(end + 1);
        }
    }
    // Reached only on success: a failed call may have overwritten the text but leaves out.size
    // unchanged.
    out.text[size] = 0;
    out.size = size;
    return true;
}

bool IsInside(std::string_view path, std::string_view dir) {
    // The '/' test keeps "usb10/x" from counting as inside "usb1".
    return path.size() > dir.size() + 1 && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/';
}

std::string_view Parent(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view LastComponent(std::string_view target) {
    while (!target.empty() && target.back() == '/') target.remove_suffix(1);
    const std::size_t slash = target.rfind('/');
    return slash == std::string_view::npos ? target : target.substr(slash + 1);
}

}  // namespace linux_os
