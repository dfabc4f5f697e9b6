// The walk up a serial tty's device chain that its container id is made from.
#pragma once

#include "platform/linux/devices/container_id.h"
#include "platform/linux/devices/sysfs_scan.h"

namespace linux_os {

struct ChainBuffers {
    SysfsPath firstBus;
    SysfsPath bus;
    AttributeBuffer uevent;
    AttributeBuffer idVendor;
    AttributeBuffer idProduct;
    AttributeBuffer serial;
    RelativeName name;
};

// From the tty's device up to the first device on a bus (the tty's own device, more often
// than not, whose bus the look read already); only when that bus is not the machine's own,
// on up to the nearest USB device: a usb_interface's parent is its device, whose attributes
// are read through one descriptor. Hubs, root hub and controller are never read.
ContainerEvidence ReadContainerEvidence(const TtyClass& ttys, const TtyView& tty, ChainBuffers& room);

GUID ContainerIdOf(const TtyClass& ttys, const TtyView& tty);

}  // namespace linux_os
