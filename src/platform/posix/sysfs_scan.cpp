/*
 * Lists the ttys backed by a real device, and looks one up by name through the same checks. Both
 * entry points resolve the devices directory first, because Inspect compares canonical paths as
 * text. Inspect then follows the class entry to its device and builds the node path from the
 * DEVNAME in uevent; an entry failing a check is left out without an error.
 */
#include "platform/posix/sysfs_scan.h"

#include "platform/posix/natural_order.h"
#include "platform/posix/sysfs_attributes.h"
#include "platform/posix/sysfs_read.h"

#include <algorithm>

namespace posix {
namespace {

// Only sysfs is consulted: opening a tty to see whether hardware answers would raise its
// modem lines and could hang on a console.
std::optional<SerialTty> Inspect(const SysfsRoots& roots, const std::string& devicesDir, const std::string& name) {
    const std::string entry = roots.sys + "/class/tty/" + name;
    const std::optional<std::string> realEntry = RealPath(entry);
    if (!realEntry || IsInside(*realEntry, devicesDir + "/virtual")) return std::nullopt;

    std::optional<std::string> device = RealPath(entry + "/device");
    // The device path is handed to the caller, so it has to resolve to an existing directory
    // within the devices tree.
    if (!device || !IsInside(*device, devicesDir) || !IsDirectory(*device)) return std::nullopt;

    const std::optional<std::string> type = ReadAttribute(entry + "/type");
    // A missing type attribute does not disqualify a tty; only a placeholder value does.
    if (type && IsPlaceholderType(*type)) return std::nullopt;

    const std::optional<std::string> uevent = ReadAttribute(entry + "/uevent");
    if (!uevent) return std::nullopt;
    const std::optional<std::string> devName = UeventValue(*uevent, "DEVNAME");
    if (!devName || !IsValidDevName(*devName)) return std::nullopt;

    return SerialTty{name, roots.dev + "/" + *devName, std::move(*device)};
}

}  // namespace

std::vector<SerialTty> ScanSerialTtys(const SysfsRoots& roots) {
    std::vector<SerialTty> ttys;
    const std::optional<std::string> devicesDir = RealPath(roots.sys + "/devices");
    if (!devicesDir) return ttys;
    for (const std::string& name : DirectoryEntries(roots.sys + "/class/tty")) {
        if (std::optional<SerialTty> tty = Inspect(roots, *devicesDir, name)) ttys.push_back(std::move(*tty));
    }
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(ttys.begin(), ttys.end(), [](const SerialTty& a, const SerialTty& b) { return NaturalLess(a.name, b.name); });
    return ttys;
}

std::optional<SerialTty> FindSerialTty(const SysfsRoots& roots, const std::string& name) {
    // The name becomes one path component, so anything that could lead out of class/tty is refused
    // before a path is built.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
    const std::optional<std::string> devicesDir = RealPath(roots.sys + "/devices");
    if (!devicesDir) return std::nullopt;
    return Inspect(roots, *devicesDir, name);
}

}  // namespace posix
