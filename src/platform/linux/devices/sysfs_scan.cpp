#include "platform/linux/devices/sysfs_scan.h"

#include "platform/posix/devices/natural_order.h"

#include <algorithm>

namespace linux_os {
namespace {

constexpr std::string_view kClassDir = "class/tty";
constexpr std::string_view kToRoot = "../../";  // from class/tty

}  // namespace

std::optional<TtyClass> TtyClass::Open(const SysfsRoots& roots) {
    std::optional<SysfsDir> dir = SysfsDir::Open(roots.sys + "/" + std::string(kClassDir));
    if (!dir) return std::nullopt;
    return TtyClass(std::move(*dir), roots);
}

std::optional<TtyView> TtyClass::Inspect(std::string_view name, TtyBuffers& room) const {
    // The cheapest tests first: the 8250 placeholders end at their `type`.
    if (!room.name.Set(name, "/type")) return std::nullopt;
    if (const std::optional<std::string_view> type = dir_.ReadAttribute(room.name.text, room.attribute)) {
        if (IsPlaceholderType(*type)) return std::nullopt;
    }
    if (!room.name.Set(name)) return std::nullopt;
    if (const std::optional<std::string_view> target = dir_.LinkTarget(room.name.text, room.target)) {
        if (!ResolveLink(kClassDir, *target, room.entry)) return std::nullopt;
    } else if (errno != EINVAL || !ResolveLink(kClassDir, name, room.entry)) {
        return std::nullopt;  // gone; an entry that is no link is a directory of an older kernel's
    }
    if (IsInside(room.entry.View(), "devices/virtual")) return std::nullopt;

    if (!room.name.Set(name, "/device")) return std::nullopt;
    const std::optional<std::string_view> device = dir_.LinkTarget(room.name.text, room.target);
    if (!device || !ResolveLink(room.entry.View(), *device, room.device)) return std::nullopt;
    if (!IsInside(room.device.View(), "devices")) return std::nullopt;

    if (!room.name.Set(name, "/uevent")) return std::nullopt;
    const std::optional<std::string_view> uevent = dir_.ReadAttribute(room.name.text, room.attribute);
    const std::optional<std::string_view> devName = uevent ? UeventValue(*uevent, "DEVNAME") : std::nullopt;
    if (!devName || !IsValidDevName(*devName)) return std::nullopt;

    // The device's bus; with no `subsystem` link (a device on no bus) the device must still
    // be a directory.
    if (!room.name.Set(kToRoot, room.device.View(), "/subsystem")) return std::nullopt;
    std::string_view bus;
    if (const std::optional<std::string_view> subsystem = dir_.LinkTarget(room.name.text, room.target)) {
        bus = LastComponent(*subsystem);
    } else if (errno == ENOENT) {
        if (!room.name.Set(kToRoot, room.device.View()) || !dir_.IsDirectory(room.name.text)) return std::nullopt;
    } else if (errno != EINVAL) {
        return std::nullopt;
    }
    return TtyView{name, *devName, room.device.View(), bus};
}

void TtyClass::ReadNames(const std::string& dir, NameSet& out) {
    std::vector<std::size_t> ends;
    if (const std::optional<SysfsDir> held = SysfsDir::Open(dir)) {
        held->ForEachEntry([&](std::string_view name) {
            out.text.append(name);
            ends.push_back(out.text.size());
        });
    }
    // The views are taken once the string no longer grows.
    out.sorted.reserve(ends.size());
    std::size_t from = 0;
    for (const std::size_t end : ends) {
        out.sorted.push_back(std::string_view(out.text).substr(from, end - from));
        from = end;
    }
    std::sort(out.sorted.begin(), out.sorted.end());
}

bool TtyClass::NameSet::Has(std::string_view name) const {
    return std::binary_search(sorted.begin(), sorted.end(), name);
}

std::vector<SerialTty> ScanSerialTtys(const SysfsRoots& roots) {
    std::vector<std::pair<std::string, SerialTty>> keyed;
    if (const std::optional<TtyClass> ttys = TtyClass::Open(roots)) {
        ttys->ForEach([&](const TtyView& tty) {
            std::string key;
            posix::AppendNaturalKey(tty.name, key);
            keyed.push_back(
                {std::move(key), SerialTty{std::string(tty.name), roots.dev + "/" + std::string(tty.devName),
                                           std::string(tty.device), std::string(tty.bus)}});
        });
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<SerialTty> ttys;
    ttys.reserve(keyed.size());
    for (auto& [key, tty] : keyed) ttys.push_back(std::move(tty));
    return ttys;
}

}  // namespace linux_os
