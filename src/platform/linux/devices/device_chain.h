// The device directories a serial tty hangs from, read for the container id.
#pragma once

#include "platform/linux/devices/container_id.h"
#include "platform/linux/devices/sysfs_scan.h"

#include <vector>

namespace posix {

// From the tty's device up to, not including, <sys>/devices, or up to and including the
// first USB device on the way. DEVTYPE and the USB attributes are read only where they
// matter: on devices of the usb bus, and on USB devices.
std::vector<DeviceRecord> ReadDeviceChain(const SysfsRoots& roots, const HeldSerialTty& held);

}  // namespace posix
