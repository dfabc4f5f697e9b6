#include "platform/linux/devices/device_interfaces.h"

#include "platform/linux/devices/container_id.h"
#include "platform/linux/devices/device_chain.h"
#include "platform/linux/devices/sysfs_read.h"
#include "platform/posix/base/utf.h"
#include "platform/posix/devices/name_based_guid.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

namespace posix {
namespace {

constexpr CONFIGRET kInvalidDeviceId = 0x1E;  // CR_INVALID_DEVICE_ID

struct Property {
    DEVPROPTYPE type;
    std::vector<BYTE> value;
};

bool SameKey(const DEVPROPKEY& a, const DEVPROPKEY& b) { return a.pid == b.pid && SameGuid(a.fmtid, b.fmtid); }

WString InterfacePath(const SerialTty& tty) {
    WString path;
    Utf8ToUtf16(tty.node, false, path);
    return path;
}

struct Listing {
    TtyScan scan;
    std::vector<WString> paths;
};

// Paths that each came from a listed tty, so a caller that took them from the list finds
// its interface again. An interface is listed once: entries whose DEVNAMEs name the same
// node, or whose names only differ in bytes that are not UTF-8, give one path.
Listing ListSerialPorts(const SysfsRoots& roots) {
    Listing listing{ScanTtyClass(roots), {}};
    std::set<WString> seen;
    for (const SerialTty& tty : listing.scan.ttys) {
        WString path = InterfacePath(tty);
        if (seen.insert(path).second) listing.paths.push_back(std::move(path));
    }
    return listing;
}

// A caller sizes its buffer with the size query and fills it with the list query right after.
// The size query's pass over class/tty is kept for that list query, of the same thread and
// the same roots, which takes it once; it serves only when a pass now would find the same
// (ScanStillHolds), so a port that came or went in between is seen as by a pass of its own.
class PendingListing {
public:
    void Keep(const SysfsRoots& roots, Listing listing) {
        const std::lock_guard<std::mutex> hold(lock_);
        kept_ = Kept{std::this_thread::get_id(), roots.sys, roots.dev, std::move(listing)};
    }

    std::optional<Listing> Take(const SysfsRoots& roots) {
        std::optional<Kept> kept;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            if (!kept_ || kept_->thread != std::this_thread::get_id()) return std::nullopt;
            kept = std::move(kept_);
            kept_.reset();
        }
        if (kept->sys != roots.sys || kept->dev != roots.dev || !ScanStillHolds(roots, kept->listing.scan)) {
            return std::nullopt;
        }
        return std::move(kept->listing);
    }

private:
    struct Kept {
        std::thread::id thread;
        std::string sys;
        std::string dev;
        Listing listing;
    };

    std::mutex lock_;
    std::optional<Kept> kept_;
};

PendingListing& Pending() {
    static PendingListing pending;
    return pending;
}

std::size_t ListUnits(const std::vector<WString>& paths) {
    std::size_t units = 1;
    for (const WString& path : paths) units += path.size() + 1;
    return units;
}

// The kernel names a tty entry after its node with each '/' written as '!', so the entry is
// usually found without a scan; paths that do not map back (a DEVNAME of another shape, a
// name that was not UTF-8) are looked for among all ttys.
std::optional<HeldSerialTty> FindInterface(const SysfsRoots& roots, std::basic_string_view<WCHAR> path) {
    std::string node;
    const std::string prefix = roots.dev + "/";
    if (Utf16ToUtf8(path, true, node) && node.size() > prefix.size() && node.compare(0, prefix.size(), prefix) == 0) {
        std::string name = node.substr(prefix.size());
        std::replace(name.begin(), name.end(), '/', '!');
        std::optional<HeldSerialTty> held = FindSerialTty(roots, name);
        if (held && InterfacePath(held->tty) == path) return held;
    }
    for (SerialTty& tty : ScanSerialTtys(roots)) {
        if (InterfacePath(tty) == path) {
            std::optional<SysfsDir> device = SysfsDir::Open(tty.device);
            return HeldSerialTty{std::move(tty), std::move(device)};
        }
    }
    return std::nullopt;
}

std::optional<Property> ReadProperty(const SysfsRoots& roots, const HeldSerialTty& held, const DEVPROPKEY& key) {
    const SerialTty& tty = held.tty;
    if (SameKey(key, DEVPKEY_DeviceInterface_Serial_PortName)) {
        WString name;
        Utf8ToUtf16(tty.name, false, name);
        std::vector<BYTE> value((name.size() + 1) * sizeof(WCHAR), 0);
        std::memcpy(value.data(), name.data(), name.size() * sizeof(WCHAR));
        return Property{DEVPROP_TYPE_STRING, std::move(value)};
    }
    if (SameKey(key, DEVPKEY_Device_ContainerId)) {
        const auto bytes = GuidBytes(ContainerIdFromIdentity(ContainerIdentity(ReadDeviceChain(roots, held))));
        return Property{DEVPROP_TYPE_GUID, std::vector<BYTE>(bytes.begin(), bytes.end())};
    }
    if (SameKey(key, DEVPKEY_DeviceInterface_Restricted)) {
        return Property{DEVPROP_TYPE_BOOLEAN, {MayReadWrite(tty.node) ? DEVPROP_FALSE : DEVPROP_TRUE}};
    }
    return std::nullopt;
}

bool AllDevices(const WCHAR* deviceId) { return deviceId == nullptr || deviceId[0] == 0; }

}  // namespace

CONFIGRET InterfaceListSize(const SysfsRoots& roots, ULONG* length, const GUID* interfaceClass,
                            const WCHAR* deviceId, ULONG flags) {
    if (length == nullptr) return CR_INVALID_POINTER;
    *length = 0;
    if (interfaceClass == nullptr) return CR_INVALID_POINTER;
    if (flags != CM_GET_DEVICE_INTERFACE_LIST_PRESENT) return CR_INVALID_FLAG;
    if (!AllDevices(deviceId)) return kInvalidDeviceId;

    if (!SameGuid(*interfaceClass, GUID_DEVINTERFACE_COMPORT)) {
        *length = 1;
        return CR_SUCCESS;
    }
    Listing listing = ListSerialPorts(roots);
    const std::size_t units = ListUnits(listing.paths);
    if (units > std::numeric_limits<ULONG>::max()) return CR_FAILURE;
    *length = static_cast<ULONG>(units);
    Pending().Keep(roots, std::move(listing));
    return CR_SUCCESS;
}

CONFIGRET InterfaceList(const SysfsRoots& roots, const GUID* interfaceClass, const WCHAR* deviceId, WCHAR* buffer,
                        ULONG length, ULONG flags) {
    if (interfaceClass == nullptr || buffer == nullptr || length == 0) return CR_INVALID_POINTER;
    if (flags != CM_GET_DEVICE_INTERFACE_LIST_PRESENT) return CR_INVALID_FLAG;
    if (!AllDevices(deviceId)) return kInvalidDeviceId;

    std::optional<Listing> kept = Pending().Take(roots);
    if (!SameGuid(*interfaceClass, GUID_DEVINTERFACE_COMPORT)) {
        *buffer = 0;
        return CR_SUCCESS;
    }
    const std::vector<WString> paths = kept ? std::move(kept->paths) : ListSerialPorts(roots).paths;
    if (ListUnits(paths) > length) return CR_BUFFER_SMALL;
    WCHAR* out = buffer;
    for (const WString& path : paths) {
        out = std::copy(path.begin(), path.end(), out);
        *out++ = 0;
    }
    *out = 0;
    return CR_SUCCESS;
}

CONFIGRET InterfaceProperty(const SysfsRoots& roots, const WCHAR* deviceInterface, const DEVPROPKEY* propertyKey,
                            DEVPROPTYPE* propertyType, BYTE* buffer, ULONG* size, ULONG flags) {
    if (deviceInterface == nullptr || propertyKey == nullptr || propertyType == nullptr || size == nullptr) {
        return CR_INVALID_POINTER;
    }
    if (buffer == nullptr && *size != 0) return CR_INVALID_POINTER;
    if (flags != 0) return CR_INVALID_FLAG;

    const std::optional<HeldSerialTty> held = FindInterface(roots, deviceInterface);
    if (!held) return CR_NO_SUCH_DEVICE_INTERFACE;
    const std::optional<Property> property = ReadProperty(roots, *held, *propertyKey);
    if (!property) return CR_NO_SUCH_VALUE;

    // Property values are a few hundred bytes at most.
    const auto needed = static_cast<ULONG>(property->value.size());
    *propertyType = property->type;
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return CR_BUFFER_SMALL;
    }
    std::copy(property->value.begin(), property->value.end(), buffer);
    *size = needed;
    return CR_SUCCESS;
}

}  // namespace posix
