// The device directories a serial tty hangs from, read for the container id.
#pragma once

#include "platform/linux/devices/container_id.h"
#include "platform/linux/devices/sysfs_scan.h"

#include <optional>
#include <vector>

namespace linux_os {

// From the tty's device up to, not including, <sys>/devices, or up to and including the
// first USB device on the way. DEVTYPE and the USB attributes are read only where they
// matter: on devices of the usb bus, and on USB devices.
// `device` is the tty's device directory, held; an empty chain without it.
std::vector<DeviceRecord> ReadDeviceChain(const SysfsRoots& roots, const SerialTty& tty,
                                          const std::optional<SysfsDir>& device);
inline std::vector<DeviceRecord> ReadDeviceChain(const SysfsRoots& roots, const HeldSerialTty& held) {
    return ReadDeviceChain(roots, held.tty, held.device);
}

}  // namespace linux_os
