// Which physical device a serial port belongs to, as a container id: ports built into the
// machine share the system container; a port of a removable device gets an id made from that
// device's identity, the same on every plug-in, shared by all ports of the device.
#pragma once

#include "platform/types.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace linux_os {

// One device directory on the way from a tty's device up to the sysfs device root.
struct DeviceRecord {
    std::string path;  // relative to the sysfs root: "devices/pci0000:00/0000:00:14.0/usb1/1-2"
    std::string bus;  // the name its `subsystem` link points to; empty when it has none
    std::string devType;  // DEVTYPE of its uevent
    std::string idVendor;  // USB devices only, each trimmed; empty when absent
    std::string idProduct;
    std::string serial;
};

extern const GUID kSystemContainerId;  // {00000000-0000-0000-FFFF-FFFFFFFFFFFF}

// A USB device as a whole, not one of its interfaces.
bool IsUsbDevice(const DeviceRecord& record);

// Buses whose devices are part of the machine rather than plugged into it.
bool IsBuiltInBus(std::string_view bus);

// The name a port's container id is made from, or nothing for the system container.
// `chain` starts at the tty's device and goes up parent by parent. A USB device (the nearest
// one, not a hub above it) is named by vendor, product and serial number, or by its place in
// the sysfs tree (bus and hub ports) when it has no serial number; otherwise the nearest
// device on a bus decides: a built-in bus means the system container, any other bus names
// that device by its place; with no bus at all nothing marks the port as removable, and it
// belongs to the system container.
std::optional<std::string> ContainerIdentity(const std::vector<DeviceRecord>& chain);

GUID ContainerIdFromIdentity(const std::optional<std::string>& identity);

}  // namespace linux_os
