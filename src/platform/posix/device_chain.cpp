/*
 * Walks sysfs upward from a serial tty's device directory and records what stands at each level,
 * nearest first. ReadDeviceChain resolves the sysfs root, then cuts one path component per step
 * while the path is inside the devices directory, and ReadRecord fills a record for each stop. A
 * root that cannot be resolved gives an empty chain.
 */
#include "platform/posix/device_chain.h"

#include "platform/posix/sysfs_attributes.h"
#include "platform/posix/sysfs_read.h"

namespace posix {
namespace {

std::string TrimmedAttribute(const std::string& path) {
    const std::optional<std::string> value = ReadAttribute(path);
    return value ? std::string(TrimAttribute(*value)) : std::string();
}

DeviceRecord ReadRecord(const std::string& sysDir, const std::string& dir) {
    DeviceRecord record;
    // Skips the root and its slash: with "/sys", "/sys/devices/a" becomes "devices/a". The
    // directory must lie below the root.
    record.path = dir.substr(sysDir.size() + 1);
    record.bus = LinkTargetName(dir + "/subsystem").value_or("");
    // Outside USB only path and bus are filled.
    if (record.bus != "usb") return record;
    if (const std::optional<std::string> uevent = ReadAttribute(dir + "/uevent")) {
        record.devType = UeventValue(*uevent, "DEVTYPE").value_or("");
    }
    // Other USB directories, such as interfaces, keep empty ids.
    if (record.devType == "usb_device") {
        record.idVendor = TrimmedAttribute(dir + "/idVendor");
        record.idProduct = TrimmedAttribute(dir + "/idProduct");
        record.serial = TrimmedAttribute(dir + "/serial");
    }
    return record;
}

}  // namespace

std::vector<DeviceRecord> ReadDeviceChain(const SysfsRoots& roots, const SerialTty& tty) {
    std::vector<DeviceRecord> chain;
    const std::optional<std::string> sysDir = RealPath(roots.sys);
    if (!sysDir) return chain;
    const std::string devicesDir = *sysDir + "/devices";
    // Canonical paths have no links or dot components, so each step up shortens the path and
    // the walk ends at the device root.
    for (std::string dir = tty.device; IsInside(dir, devicesDir); dir.erase(dir.rfind('/'))) {
        chain.push_back(ReadRecord(*sysDir, dir));
    }
    return chain;
}

}  // namespace posix
