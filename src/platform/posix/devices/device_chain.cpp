#include "platform/posix/devices/device_chain.h"

#include "platform/posix/devices/sysfs_attributes.h"
#include "platform/posix/devices/sysfs_read.h"

namespace posix {
namespace {

std::string TrimmedAttribute(const SysfsDir& dir, const std::string& name) {
    const std::optional<std::string> value = dir.ReadAttribute(name);
    return value ? std::string(TrimAttribute(*value)) : std::string();
}

DeviceRecord ReadRecord(const std::string& sysDir, const std::string& path, const SysfsDir& dir) {
    DeviceRecord record;
    record.path = path.substr(sysDir.size() + 1);
    record.bus = dir.LinkTargetName("subsystem").value_or("");
    if (record.bus != "usb") return record;
    if (const std::optional<std::string> uevent = dir.ReadAttribute("uevent")) {
        record.devType = UeventValue(*uevent, "DEVTYPE").value_or("");
    }
    if (record.devType == "usb_device") {
        record.idVendor = TrimmedAttribute(dir, "idVendor");
        record.idProduct = TrimmedAttribute(dir, "idProduct");
        record.serial = TrimmedAttribute(dir, "serial");
    }
    return record;
}

}  // namespace

std::vector<DeviceRecord> ReadDeviceChain(const SysfsRoots& roots, const SerialTty& tty) {
    std::vector<DeviceRecord> chain;
    const std::optional<SysfsDir> sys = SysfsDir::Open(roots.sys);
    const std::optional<std::string> sysDir = sys ? sys->RealPath() : std::nullopt;
    if (!sysDir) return chain;
    const std::string devicesDir = *sysDir + "/devices";
    // Canonical paths have no links or dot components, so each step up shortens the path, the
    // walk ends at the device root, and ".." is the directory the shorter path names. Nothing
    // above the nearest USB device can change the container, so the walk ends there too:
    // hubs, root hub and controller are not read.
    std::optional<SysfsDir> dir = SysfsDir::Open(tty.device);
    for (std::string path = tty.device; dir && IsInside(path, devicesDir); path.erase(path.rfind('/'))) {
        chain.push_back(ReadRecord(*sysDir, path, *dir));
        if (IsUsbDevice(chain.back())) break;
        dir = dir->Enter("..");
    }
    return chain;
}

}  // namespace posix
