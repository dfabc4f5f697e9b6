/*
 * Turns what is known of a port's device into a container id in two steps: ContainerIdentity picks
 * a name or nothing, and ContainerIdFromIdentity derives a GUID from that name or returns the
 * system container. The name's pieces are views into the evidence, so its buffers must outlive
 * both steps.
 */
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

bool IsBuiltInBus(std::string_view bus) {
    static constexpr std::array<std::string_view, 7> kBuiltIn = {"acpi",     "amba", "isa",        "pci",
                                                                 "platform", "pnp",  "serial-base"};
    // The match is exact, so a bus missing from this list counts as removable.
    return std::find(kBuiltIn.begin(), kBuiltIn.end(), bus) != kBuiltIn.end();
}

std::string ContainerName::Joined() const {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text.append(pieces[i]);
    return text;
}

std::optional<ContainerName> ContainerIdentity(const ContainerEvidence& e) {
    if (e.busDevice.empty() || IsBuiltInBus(e.bus)) return std::nullopt;
    if (!e.usbDevice.empty() && !e.serial.empty()) {
        // Vendor 1234, product 5678 and serial A1 give "usb:1234:5678:A1"; the count must equal
        // the six pieces.
        return ContainerName{{"usb:", e.idVendor, ":", e.idProduct, ":", e.serial}, 6};
    }
    return ContainerName{{"sysfs:", e.usbDevice.empty() ? e.busDevice : e.usbDevice}, 2};
}

GUID ContainerIdFromIdentity(const std::optional<ContainerName>& identity) {
    return identity ? posix::NameBasedGuid(kContainerNamespace, identity->pieces, identity->count) : kSystemContainerId;
}

}  // namespace linux_os
