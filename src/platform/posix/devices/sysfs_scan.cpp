/*
 * Finds the serial ports listed under class/tty and resolves each to its device node and device
 * directory. ScanSerialTtys lists and sorts them all, while FindSerialTty looks up one by name.
 * Both open the class through OpenTtyClass and leave the decision to Inspect, so a name is judged
 * by the same tests either way.
 */
#include "platform/posix/devices/sysfs_scan.h"

#include "platform/posix/devices/natural_order.h"
#include "platform/posix/devices/sysfs_attributes.h"
#include "platform/posix/devices/sysfs_read.h"

#include <algorithm>

namespace posix {
namespace {

// Opened once per call and shared by its inspections, so the devices path is resolved only once.
struct TtyClass {
    SysfsDir entries;        // <sys>/class/tty
    std::string devicesDir;  // canonical <sys>/devices
};

std::optional<TtyClass> OpenTtyClass(const SysfsRoots& roots) {
    const std::optional<SysfsDir> devices = SysfsDir::Open(roots.sys + "/devices");
    std::optional<std::string> devicesDir = devices ? devices->RealPath() : std::nullopt;
    std::optional<SysfsDir> entries = SysfsDir::Open(roots.sys + "/class/tty");
    if (!devicesDir || !entries) return std::nullopt;
    return TtyClass{std::move(*entries), std::move(*devicesDir)};
}

// Only sysfs is consulted: opening a tty to see whether hardware answers would raise its
// modem lines and could hang on a console. The cheapest tests come first: most entries of a
// machine are virtual consoles, which have no device link.
std::optional<SerialTty> Inspect(const SysfsRoots& roots, const TtyClass& ttys, const std::string& name) {
    const std::optional<SysfsDir> deviceDir = ttys.entries.Enter(name + "/device");
    if (!deviceDir) return std::nullopt;
    const std::optional<SysfsDir> entry = ttys.entries.Enter(name);
    if (!entry) return std::nullopt;

    const std::optional<std::string> type = entry->ReadAttribute("type");
    // An entry without a type attribute is not rejected here; only a placeholder value rules it
    // out.
    if (type && IsPlaceholderType(*type)) return std::nullopt;

    const std::optional<std::string> realEntry = entry->RealPath();
    // The entry's real path, not its name, tells whether it is virtual.
    if (!realEntry || IsInside(*realEntry, ttys.devicesDir + "/virtual")) return std::nullopt;
    std::optional<std::string> device = deviceDir->RealPath();
    // ReadDeviceChain starts its walk from this path and climbs only while inside the devices
    // directory.
    if (!device || !IsInside(*device, ttys.devicesDir)) return std::nullopt;

    const std::optional<std::string> uevent = entry->ReadAttribute("uevent");
    if (!uevent) return std::nullopt;
    // The node is named by DEVNAME, which need not equal the entry name. It is checked before
    // being joined to the dev root.
    const std::optional<std::string> devName = UeventValue(*uevent, "DEVNAME");
    if (!devName || !IsValidDevName(*devName)) return std::nullopt;

    return SerialTty{name, roots.dev + "/" + *devName, std::move(*device)};
}

}  // namespace

std::vector<SerialTty> ScanSerialTtys(const SysfsRoots& roots) {
    std::vector<SerialTty> ttys;
    const std::optional<TtyClass> ttyClass = OpenTtyClass(roots);
    if (!ttyClass) return ttys;
    // An entry that fails inspection, for instance because its device was unplugged after the
    // listing, is left out and the scan goes on.
    for (const std::string& name : DirectoryEntries(roots.sys + "/class/tty")) {
        if (std::optional<SerialTty> tty = Inspect(roots, *ttyClass, name)) ttys.push_back(std::move(*tty));
    }
    // Sorting makes the result independent of the order in which the directory was listed.
    std::sort(ttys.begin(), ttys.end(), [](const SerialTty& a, const SerialTty& b) { return NaturalLess(a.name, b.name); });
    return ttys;
}

std::optional<SerialTty> FindSerialTty(const SysfsRoots& roots, const std::string& name) {
    // The name must be a single path component; "..", for example, would lead out of class/tty.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
    const std::optional<TtyClass> ttyClass = OpenTtyClass(roots);
    if (!ttyClass) return std::nullopt;
    return Inspect(roots, *ttyClass, name);
}

}  // namespace posix
