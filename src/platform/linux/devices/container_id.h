// Which physical device a serial port belongs to, as a container id: ports built into the
// machine share the system container; a port of a removable device gets an id made from that
// device's identity, the same on every plug-in, shared by all ports of the device.
#pragma once

#include "platform/types.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace linux_os {

extern const GUID kSystemContainerId;  // {00000000-0000-0000-FFFF-FFFFFFFFFFFF}

// Buses whose devices are part of the machine rather than plugged into it.
bool IsBuiltInBus(std::string_view bus);

// What a walk up a tty's device chain found, paths below the sysfs root.
struct ContainerEvidence {
    std::string_view busDevice;  // the nearest device on a bus, from the tty's device up; empty: none
    std::string_view bus;  // that device's bus
    // The nearest USB device (the device as a whole, not one of its interfaces) at or above
    // it, with its attributes trimmed; empty when there is none or it was not looked for.
    std::string_view usbDevice;
    std::string_view idVendor;
    std::string_view idProduct;
    std::string_view serial;
};

// The name a container id is made from, in the pieces it is joined from.
struct ContainerName {
    std::string_view pieces[6];
    std::size_t count = 0;

    std::string Joined() const;
};

// The name a port's container id is made from, or nothing for the system container. The
// nearest device on a bus decides: a built-in bus means the system container, and so does no
// bus at all (nothing marks the port as removable). On any other bus the USB device above it
// is named by vendor, product and serial number, or by its place in the sysfs tree (bus and
// hub ports) when it has no serial number; without one, the device on the bus by its place.
std::optional<ContainerName> ContainerIdentity(const ContainerEvidence& evidence);

GUID ContainerIdFromIdentity(const std::optional<ContainerName>& identity);

}  // namespace linux_os
