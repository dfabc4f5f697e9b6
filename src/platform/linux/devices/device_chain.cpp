#include "platform/linux/devices/device_chain.h"

#include <algorithm>

namespace linux_os {
namespace {

// "device", `levels` times "/..", then "/" + `leaf` unless it is empty: a directory up the
// chain, reached from the entry.
bool UpFromDevice(std::size_t levels, std::string_view leaf, RelativeName& out) {
    constexpr std::string_view kDevice = "device";
    constexpr std::string_view kUp = "/..";
    const std::size_t size = kDevice.size() + levels * kUp.size() + (leaf.empty() ? 0 : 1 + leaf.size());
    if (size >= sizeof out.text) return false;
    char* end = std::copy(kDevice.begin(), kDevice.end(), out.text);
    for (std::size_t i = 0; i < levels; ++i) end = std::copy(kUp.begin(), kUp.end(), end);
    if (!leaf.empty()) {
        *end++ = '/';
        end = std::copy(leaf.begin(), leaf.end(), end);
    }
    *end = 0;
    return true;
}

// The bus of the directory `levels` up from the tty's device; empty when it has none.
std::string_view BusUp(const SysfsDir& entry, std::size_t levels, RelativeName& name, SysfsPath& out) {
    if (!UpFromDevice(levels, "subsystem", name)) return {};
    const std::optional<std::string_view> target = entry.LinkTarget(name.text, out);
    return target ? LastComponent(*target) : std::string_view();
}

// The attribute `leaf` of the directory `levels` up from the tty's device, trimmed.
std::string_view TrimmedUp(const SysfsDir& entry, std::size_t levels, std::string_view leaf, RelativeName& name,
                           AttributeBuffer& room) {
    if (!UpFromDevice(levels, leaf, name)) return {};
    const std::optional<std::string_view> value = entry.ReadAttribute(name.text, room);
    return value ? TrimAttribute(*value) : std::string_view();
}

// The kernel names an interface after its device: "<device>:<configuration>.<interface>".
bool IsInterfaceName(std::string_view path) {
    const std::string_view name = LastComponent(path);
    const std::size_t colon = name.find(':');
    return colon != std::string_view::npos && name.substr(0, colon) == LastComponent(Parent(path));
}

}  // namespace

ContainerEvidence ReadContainerEvidence(const TtyView& tty, ChainBuffers& room) {
    ContainerEvidence e;
    std::string_view at = tty.device;
    std::string_view bus = tty.bus;
    std::size_t levels = 0;
    while (bus.empty()) {
        at = Parent(at);
        ++levels;
        if (!IsInside(at, "devices")) return e;
        bus = BusUp(*tty.entry, levels, room.name, room.firstBus);
    }
    e.busDevice = at;
    e.bus = bus;
    if (IsBuiltInBus(bus)) return e;

    while (bus != "usb") {
        at = Parent(at);
        ++levels;
        if (!IsInside(at, "devices")) return e;
        bus = BusUp(*tty.entry, levels, room.name, room.bus);
    }
    if (IsInterfaceName(at)) {
        at = Parent(at);
        ++levels;
    }
    e.usbDevice = at;
    // Without a serial number the device is named by its place: its vendor and product are not read.
    e.serial = TrimmedUp(*tty.entry, levels, "serial", room.name, room.serial);
    if (e.serial.empty()) return e;
    e.idVendor = TrimmedUp(*tty.entry, levels, "idVendor", room.name, room.idVendor);
    e.idProduct = TrimmedUp(*tty.entry, levels, "idProduct", room.name, room.idProduct);
    return e;
}

GUID ContainerIdOf(const TtyView& tty) {
    ChainBuffers room;
    return ContainerIdFromIdentity(ContainerIdentity(ReadContainerEvidence(tty, room)));
}

}  // namespace linux_os
