#include "platform/linux/devices/container_id.h"

#include "platform/posix/devices/name_based_guid.h"

#include <algorithm>
#include <array>

namespace linux_os {
namespace {

// The namespace of this library's container ids, fixed once so the ids never change.
constexpr GUID kContainerNamespace = {0x7A6D45F8, 0x7D1F, 0x410E, {0x83, 0x42, 0x1A, 0x75, 0xC9, 0xA2, 0xD6, 0x72}};

}  // namespace

const GUID kSystemContainerId = {0x00000000, 0x0000, 0x0000, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

bool IsUsbDevice(const DeviceRecord& d) { return d.bus == "usb" && d.devType == "usb_device"; }

bool IsBuiltInBus(std::string_view bus) {
    static constexpr std::array<std::string_view, 7> kBuiltIn = {"acpi",     "amba", "isa",        "pci",
                                                                 "platform", "pnp",  "serial-base"};
    return std::find(kBuiltIn.begin(), kBuiltIn.end(), bus) != kBuiltIn.end();
}

std::optional<std::string> ContainerIdentity(const std::vector<DeviceRecord>& chain) {
    const auto usb = std::find_if(chain.begin(), chain.end(), IsUsbDevice);
    if (usb != chain.end()) {
        if (!usb->serial.empty()) return "usb:" + usb->idVendor + ":" + usb->idProduct + ":" + usb->serial;
        return "sysfs:" + usb->path;
    }
    const auto onBus = std::find_if(chain.begin(), chain.end(), [](const DeviceRecord& d) { return !d.bus.empty(); });
    if (onBus != chain.end()) {
        if (IsBuiltInBus(onBus->bus)) return std::nullopt;
        return "sysfs:" + onBus->path;
    }
    // No bus anywhere: nothing says the device can be unplugged.
    return std::nullopt;
}

GUID ContainerIdFromIdentity(const std::optional<std::string>& identity) {
    return identity ? posix::NameBasedGuid(kContainerNamespace, *identity) : kSystemContainerId;
}

}  // namespace linux_os
