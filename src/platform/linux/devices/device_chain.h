// The walk up a serial tty's device chain that its container id is made from.
#pragma once

#include "platform/linux/devices/container_id.h"
#include "platform/linux/devices/sysfs_scan.h"

namespace linux_os {

struct ChainBuffers {
    SysfsPath firstBus;
    SysfsPath bus;
    AttributeBuffer idVendor;
    AttributeBuffer idProduct;
    AttributeBuffer serial;
    RelativeName name;
};

// From the tty's device up to the first device on a bus (the tty's own device, more often
// than not, whose bus the look read already); only when that bus is not the machine's own,
// on up to the nearest directory on the usb bus: the USB device itself, or an interface
// ("1-2:1.0"), whose parent is its device; its vendor and product are read only when it has a
// serial number. Hubs, root hub and controller are never read. Every directory is reached
// through the held entry's descriptor, up from its `device` link.
ContainerEvidence ReadContainerEvidence(const TtyView& tty, ChainBuffers& room);

GUID ContainerIdOf(const TtyView& tty);

}  // namespace linux_os
