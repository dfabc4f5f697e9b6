#include "platform/linux/devices/device_chain.h"

namespace linux_os {
namespace {

constexpr std::string_view kToRoot = "../../";  // from class/tty

// The bus of the device directory `device`; empty when it has none.
std::string_view BusOf(const TtyClass& ttys, std::string_view device, RelativeName& name, SysfsPath& out) {
    if (!name.Set(kToRoot, device, "/subsystem")) return {};
    const std::optional<std::string_view> target = ttys.Dir().LinkTarget(name.text, out);
    return target ? LastComponent(*target) : std::string_view();
}

// The USB device that `dir`, a directory on the usb bus, is or belongs to; empty for neither.
std::string_view UsbDeviceOf(const TtyClass& ttys, std::string_view dir, ChainBuffers& room) {
    if (!room.name.Set(kToRoot, dir, "/uevent")) return {};
    const std::optional<std::string_view> uevent = ttys.Dir().ReadAttribute(room.name.text, room.uevent);
    const std::optional<std::string_view> type = uevent ? UeventValue(*uevent, "DEVTYPE") : std::nullopt;
    if (type == "usb_device") return dir;
    if (type == "usb_interface") return Parent(dir);
    return {};
}

std::string_view Trimmed(const SysfsDir& dir, const char* name, AttributeBuffer& room) {
    const std::optional<std::string_view> value = dir.ReadAttribute(name, room);
    return value ? TrimAttribute(*value) : std::string_view();
}

}  // namespace

ContainerEvidence ReadContainerEvidence(const TtyClass& ttys, const TtyView& tty, ChainBuffers& room) {
    ContainerEvidence e;
    std::string_view at = tty.device;
    std::string_view bus = tty.bus;
    while (bus.empty()) {
        at = Parent(at);
        if (!IsInside(at, "devices")) return e;
        bus = BusOf(ttys, at, room.name, room.firstBus);
    }
    e.busDevice = at;
    e.bus = bus;
    if (IsBuiltInBus(bus)) return e;

    std::string_view usb;
    for (std::string_view dir = at, dirBus = bus; usb.empty();) {
        if (dirBus == "usb") usb = UsbDeviceOf(ttys, dir, room);
        if (!usb.empty()) break;
        dir = Parent(dir);
        if (!IsInside(dir, "devices")) break;
        dirBus = BusOf(ttys, dir, room.name, room.bus);
    }
    if (!IsInside(usb, "devices")) return e;
    e.usbDevice = usb;
    // A device that cannot be entered has no attributes to read: it is named by its place.
    const std::optional<SysfsDir> device =
        room.name.Set(kToRoot, usb) ? ttys.Dir().Enter(room.name.text) : std::nullopt;
    if (!device) return e;
    e.idVendor = Trimmed(*device, "idVendor", room.idVendor);
    e.idProduct = Trimmed(*device, "idProduct", room.idProduct);
    e.serial = Trimmed(*device, "serial", room.serial);
    return e;
}

GUID ContainerIdOf(const TtyClass& ttys, const TtyView& tty) {
    ChainBuffers room;
    return ContainerIdFromIdentity(ContainerIdentity(ReadContainerEvidence(ttys, tty, room)));
}

}  // namespace linux_os
