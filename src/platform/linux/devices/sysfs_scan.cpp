#include "platform/linux/devices/sysfs_scan.h"

#include "platform/linux/devices/sysfs_attributes.h"
#include "platform/linux/devices/sysfs_read.h"
#include "platform/posix/devices/natural_order.h"

#include <algorithm>

namespace posix {
namespace {

// What decides whether an entry is a serial tty once the entry and its device are held and
// its type did not mark a placeholder: where both lie, and its DEVNAME.
std::optional<HeldSerialTty> Confirm(const SysfsRoots& roots, const std::string& name, const SysfsDir& entry,
                                     std::optional<SysfsDir> deviceDir) {
    std::optional<std::string> device = deviceDir->RealPath();
    const std::optional<std::string> devicesDir =
        device ? CanonicalDir(roots.sys + "/devices", *device) : std::nullopt;
    if (!devicesDir || !IsInside(*device, *devicesDir)) return std::nullopt;
    const std::optional<std::string> realEntry = entry.RealPath();
    if (!realEntry || IsInside(*realEntry, *devicesDir + "/virtual")) return std::nullopt;

    const std::optional<std::string> uevent = entry.ReadAttribute("uevent");
    if (!uevent) return std::nullopt;
    const std::optional<std::string> devName = UeventValue(*uevent, "DEVNAME");
    if (!devName || !IsValidDevName(*devName)) return std::nullopt;

    return HeldSerialTty{SerialTty{name, roots.dev + "/" + *devName, std::move(*device)}, std::move(deviceDir)};
}

// Only sysfs is consulted: opening a tty to see whether hardware answers would raise its
// modem lines and could hang on a console. The cheapest tests come first: most entries of a
// machine are virtual consoles, which have no device link.
// `typeSeen` receives the entry's type attribute when it was read.
std::optional<HeldSerialTty> Inspect(const SysfsRoots& roots, const SysfsDir& ttys, const std::string& name,
                                     std::optional<std::string>* typeSeen) {
    std::optional<SysfsDir> deviceDir = ttys.Enter(name + "/device");
    if (!deviceDir) return std::nullopt;
    // Read before the entry is held: the 8250 placeholders end here.
    const std::optional<std::string> type = ttys.ReadAttribute(name + "/type");
    if (typeSeen != nullptr) *typeSeen = type;
    if (type && IsPlaceholderType(*type)) return std::nullopt;
    const std::optional<SysfsDir> entry = ttys.Enter(name);
    if (!entry) return std::nullopt;
    return Confirm(roots, name, *entry, std::move(deviceDir));
}

}  // namespace

TtyScan ScanTtyClass(const SysfsRoots& roots) {
    TtyScan scan;
    const std::optional<SysfsDir> ttys = SysfsDir::Open(roots.sys + "/class/tty");
    if (!ttys) return scan;
    scan.entries = DirectoryEntries(roots.sys + "/class/tty");
    for (const DirectoryEntry& entry : scan.entries) {
        std::optional<std::string> type;
        if (std::optional<HeldSerialTty> held = Inspect(roots, *ttys, entry.name, &type)) {
            scan.ttys.push_back(std::move(held->tty));
        }
        if (type) scan.types.push_back({entry.name, std::move(*type)});
    }
    std::sort(scan.ttys.begin(), scan.ttys.end(),
              [](const SerialTty& a, const SerialTty& b) { return NaturalLess(a.name, b.name); });
    return scan;
}

bool ScanStillHolds(const SysfsRoots& roots, const TtyScan& scan) {
    if (DirectoryEntries(roots.sys + "/class/tty") != scan.entries) return false;
    if (scan.types.empty()) return true;
    const std::optional<SysfsDir> ttys = SysfsDir::Open(roots.sys + "/class/tty");
    return ttys && std::all_of(scan.types.begin(), scan.types.end(), [&](const TypeSeen& seen) {
        return ttys->ReadAttribute(seen.name + "/type") == seen.type;
    });
}

std::vector<SerialTty> ScanSerialTtys(const SysfsRoots& roots) { return ScanTtyClass(roots).ttys; }

std::optional<HeldSerialTty> FindSerialTty(const SysfsRoots& roots, const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
    // One entry needs no hold on class/tty: its own directory is where its device link, type
    // and uevent are.
    const std::optional<SysfsDir> entry = SysfsDir::Open(roots.sys + "/class/tty/" + name);
    if (!entry) return std::nullopt;
    std::optional<SysfsDir> deviceDir = entry->Enter("device");
    if (!deviceDir) return std::nullopt;
    const std::optional<std::string> type = entry->ReadAttribute("type");
    if (type && IsPlaceholderType(*type)) return std::nullopt;
    return Confirm(roots, name, *entry, std::move(deviceDir));
}

}  // namespace posix
