#include "platform/linux/devices/sysfs_attributes.h"

namespace linux_os {

std::optional<std::string> UeventValue(std::string_view uevent, std::string_view key) {
    while (!uevent.empty()) {
        const std::size_t end = uevent.find('\n');
        const std::string_view line = uevent.substr(0, end);
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=') {
            return std::string(line.substr(key.size() + 1));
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
        devName.remove_prefix(end + 1);
    }
}

bool IsPlaceholderType(std::string_view typeAttribute) {
    const std::string_view value = TrimAttribute(typeAttribute);
    return !value.empty() && value.find_first_not_of('0') == std::string_view::npos;
}

std::string_view TrimAttribute(std::string_view value) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t first = value.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const std::size_t last = value.find_last_not_of(kBlanks);
    return value.substr(first, last - first + 1);
}

}  // namespace linux_os
