#include "platform/linux/devices/device_chain.h"

#include "platform/linux/devices/sysfs_attributes.h"
#include "platform/linux/devices/sysfs_read.h"

namespace linux_os {
namespace {

// `up` leads from the tty's device directory to the one recorded: "", "../", "../../".
std::string TrimmedAttribute(const SysfsDir& device, const std::string& up, const std::string& name) {
    const std::optional<std::string> value = device.ReadAttribute(up + name);
    return value ? std::string(TrimAttribute(*value)) : std::string();
}

DeviceRecord ReadRecord(const std::string& sysDir, const std::string& path, const SysfsDir& device,
                        const std::string& up) {
    DeviceRecord record;
    record.path = path.substr(sysDir.size() + 1);
    record.bus = device.LinkTargetName(up + "subsystem").value_or("");
    if (record.bus != "usb") return record;
    if (const std::optional<std::string> uevent = device.ReadAttribute(up + "uevent")) {
        record.devType = UeventValue(*uevent, "DEVTYPE").value_or("");
    }
    if (record.devType == "usb_device") {
        record.idVendor = TrimmedAttribute(device, up, "idVendor");
        record.idProduct = TrimmedAttribute(device, up, "idProduct");
        record.serial = TrimmedAttribute(device, up, "serial");
    }
    return record;
}

}  // namespace

std::vector<DeviceRecord> ReadDeviceChain(const SysfsRoots& roots, const SerialTty& tty,
                                          const std::optional<SysfsDir>& device) {
    std::vector<DeviceRecord> chain;
    const std::optional<std::string> sysDir = device ? CanonicalDir(roots.sys, tty.device) : std::nullopt;
    if (!sysDir) return chain;
    const std::string devicesDir = *sysDir + "/devices";
    // Canonical paths have no links or dot components, so each step up shortens the path, the
    // walk ends at the device root, and ".." is the directory the shorter path names: each
    // parent is read through ".." components from the held device, with no descriptor of its
    // own. Nothing above the nearest USB device can change the container, so the walk ends
    // there too: hubs, root hub and controller are not read.
    std::string up;
    for (std::string path = tty.device; IsInside(path, devicesDir); path.erase(path.rfind('/'))) {
        chain.push_back(ReadRecord(*sysDir, path, *device, up));
        if (IsUsbDevice(chain.back())) break;
        up += "../";
    }
    return chain;
}

}  // namespace linux_os
