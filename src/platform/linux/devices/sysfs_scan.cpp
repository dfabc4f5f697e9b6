#include "platform/linux/devices/sysfs_scan.h"

#include "platform/posix/devices/natural_order.h"

#include <algorithm>

namespace linux_os {
namespace {

constexpr std::string_view kClassDir = "class/tty";

}  // namespace

std::optional<TtyClass> TtyClass::Open(const SysfsRoots& roots) {
    std::optional<SysfsDir> dir = SysfsDir::Open(roots.sys + "/" + std::string(kClassDir));
    if (!dir) return std::nullopt;
    return TtyClass(std::move(*dir), roots);
}

namespace {

// Where the entry `name` lies, from its link as read (`target`, or nothing with errno), into
// room.entryPath: false for one that is gone or a virtual tty. An entry that is no link is a
// directory of an older kernel's.
bool Locate(std::string_view name, const std::optional<std::string_view>& target, TtyBuffers& room) {
    if (target) {
        if (!ResolveLink(kClassDir, *target, room.entryPath)) return false;
    } else if (errno != EINVAL || !ResolveLink(kClassDir, name, room.entryPath)) {
        return false;
    }
    return !IsInside(room.entryPath.View(), "devices/virtual");
}

// The rest of the look at the entry `name`, held in room.entry: each name in it costs a step
// of path walk rather than the dozen of the device path its link leads through.
std::optional<TtyView> Confirm(std::string_view name, TtyBuffers& room) {
    if (!room.entry) return std::nullopt;
    const SysfsDir& entry = *room.entry;
    // The 8250 placeholders end at their `type`.
    if (const std::optional<std::string_view> type = entry.ReadAttribute("type", room.attribute)) {
        if (IsPlaceholderType(*type)) return std::nullopt;
    }
    const std::optional<std::string_view> device = entry.LinkTarget("device", room.target);
    if (!device || !ResolveLink(room.entryPath.View(), *device, room.devicePath)) return std::nullopt;
    if (!IsInside(room.devicePath.View(), "devices")) return std::nullopt;

    const std::optional<std::string_view> uevent = entry.ReadAttribute("uevent", room.attribute);
    const std::optional<std::string_view> devName = uevent ? UeventValue(*uevent, "DEVNAME") : std::nullopt;
    if (!devName || !IsValidDevName(*devName)) return std::nullopt;

    // The device's bus; with no `subsystem` link (a device on no bus) the device must still
    // be a directory.
    std::string_view bus;
    if (const std::optional<std::string_view> subsystem = entry.LinkTarget("device/subsystem", room.target)) {
        bus = LastComponent(*subsystem);
    } else if (errno == ENOENT) {
        if (!entry.IsDirectory("device")) return std::nullopt;
    } else if (errno != EINVAL) {
        return std::nullopt;
    }
    return TtyView{name, *devName, room.devicePath.View(), bus, &entry};
}

}  // namespace

std::optional<TtyView> InspectEntry(const SysfsRoots& roots, std::string_view name, TtyBuffers& room) {
    room.entry.reset();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) return std::nullopt;
    if (!room.name.Set(roots.sys, "/class/tty/", name)) return std::nullopt;
    if (!Locate(name, SysfsDir::LinkTargetOf(room.name.text, room.target), room)) return std::nullopt;
    room.entry = SysfsDir::OpenToLookIn(room.name.text);
    return Confirm(name, room);
}

std::optional<TtyView> TtyClass::Inspect(std::string_view name, TtyBuffers& room) const {
    room.entry.reset();
    if (!room.name.Set(name)) return std::nullopt;
    if (!Locate(name, dir_.LinkTarget(room.name.text, room.target), room)) return std::nullopt;
    room.entry = dir_.Enter(room.name.text);
    return Confirm(name, room);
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
