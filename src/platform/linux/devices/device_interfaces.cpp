#include "platform/linux/devices/device_interfaces.h"

#include "platform/linux/devices/container_id.h"
#include "platform/linux/devices/device_chain.h"
#include "platform/linux/devices/sysfs_read.h"
#include "platform/posix/base/errors.h"
#include "platform/posix/base/utf.h"
#include "platform/posix/devices/name_based_guid.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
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

// A pass and the interface paths it gives, each once, in its order.
struct Listing {
    TtyScan scan;
    std::vector<WString> paths;
    std::vector<std::size_t> ttyOfPath;  // the scan's tty each path came from

    // The tty behind `path`, or null. Property reads come in the list's order, so the search
    // starts where the last one found its path.
    const ScannedTty* Find(std::basic_string_view<WCHAR> path) const {
        thread_local std::size_t next = 0;
        for (std::size_t step = 0; step < paths.size(); ++step) {
            const std::size_t at = (next + step) % paths.size();
            if (paths[at] == path) {
                next = at + 1;
                return &scan.ttys[ttyOfPath[at]];
            }
        }
        return nullptr;
    }
};

// Paths that each came from a listed tty, so a caller that took them from the list finds
// its interface again. An interface is listed once: entries whose DEVNAMEs name the same
// node, or whose names only differ in bytes that are not UTF-8, give one path.
std::shared_ptr<const Listing> ListSerialPorts(const SysfsRoots& roots) {
    auto listing = std::make_shared<Listing>();
    listing->scan = ScanTtyClass(roots);
    std::set<WString> seen;
    for (std::size_t i = 0; i < listing->scan.ttys.size(); ++i) {
        WString path = InterfacePath(listing->scan.ttys[i].tty);
        if (seen.insert(path).second) {
            listing->paths.push_back(std::move(path));
            listing->ttyOfPath.push_back(i);
        }
    }
    return listing;
}

// The thread's latest pass over class/tty, kept for what the same thread asks next of the
// same roots. A caller sizes its buffer with the size query and fills it with the list query
// right after: that list query takes the size query's pass once, and only when a pass now
// would find the same (ScanStillHolds), so a port that came or went in between is seen as by a
// pass of its own. A property read answers from the pass once CheckEntry shows the port's
// entry as the pass saw it; what it answers from the pass is fixed for the life of that entry.
class KeptPass {
public:
    void Keep(const SysfsRoots& roots, std::shared_ptr<const Listing> listing, bool forListQuery) {
        const std::lock_guard<std::mutex> hold(lock_);
        kept_ = Kept{std::this_thread::get_id(), roots.sys, roots.dev, std::move(listing), forListQuery};
    }

    // The size query's pass for the list query, once; null when there is none or it no longer holds.
    std::shared_ptr<const Listing> TakeForList(const SysfsRoots& roots) {
        std::shared_ptr<const Listing> listing;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            if (!Mine(roots) || !kept_->forListQuery) return nullptr;
            kept_->forListQuery = false;
            listing = kept_->listing;
        }
        return ScanStillHolds(roots, listing->scan) ? listing : nullptr;
    }

    // The latest pass, for property reads, which check each entry they answer from.
    std::shared_ptr<const Listing> ForProperties(const SysfsRoots& roots) {
        const std::lock_guard<std::mutex> hold(lock_);
        return Mine(roots) ? kept_->listing : nullptr;
    }

private:
    struct Kept {
        std::thread::id thread;
        std::string sys;
        std::string dev;
        std::shared_ptr<const Listing> listing;
        bool forListQuery;
    };

    bool Mine(const SysfsRoots& roots) const {
        return kept_ && kept_->thread == std::this_thread::get_id() && kept_->sys == roots.sys &&
               kept_->dev == roots.dev;
    }

    std::mutex lock_;
    std::optional<Kept> kept_;
};

KeptPass& LatestPass() {
    static KeptPass pass;
    return pass;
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

// `device` is needed for the container id only: `openDevice` gives it, held.
template <class OpenDevice>
std::optional<Property> ReadProperty(const SysfsRoots& roots, const SerialTty& tty, const DEVPROPKEY& key,
                                     OpenDevice openDevice) {
    if (SameKey(key, DEVPKEY_DeviceInterface_Serial_PortName)) {
        WString name;
        Utf8ToUtf16(tty.name, false, name);
        std::vector<BYTE> value((name.size() + 1) * sizeof(WCHAR), 0);
        std::memcpy(value.data(), name.data(), name.size() * sizeof(WCHAR));
        return Property{DEVPROP_TYPE_STRING, std::move(value)};
    }
    if (SameKey(key, DEVPKEY_Device_ContainerId)) {
        const auto bytes =
            GuidBytes(ContainerIdFromIdentity(ContainerIdentity(ReadDeviceChain(roots, tty, openDevice()))));
        return Property{DEVPROP_TYPE_GUID, std::vector<BYTE>(bytes.begin(), bytes.end())};
    }
    if (SameKey(key, DEVPKEY_DeviceInterface_Restricted)) {
        return Property{DEVPROP_TYPE_BOOLEAN, {MayReadWrite(tty.node) ? DEVPROP_FALSE : DEVPROP_TRUE}};
    }
    return std::nullopt;
}

// CR_NO_SUCH_DEVICE_INTERFACE or CR_NO_SUCH_VALUE, or CR_SUCCESS with the property in `out`.
CONFIGRET Answer(std::optional<Property> property, Property& out) {
    if (!property) return CR_NO_SUCH_VALUE;
    out = std::move(*property);
    return CR_SUCCESS;
}

// From the thread's latest pass when the port's entry is as the pass saw it; the access check
// and the container id's device chain are read afresh there too. Otherwise the interface is
// looked up afresh.
CONFIGRET ReadInterfaceProperty(const SysfsRoots& roots, std::basic_string_view<WCHAR> path, const DEVPROPKEY& key,
                                Property& out) {
    if (const std::shared_ptr<const Listing> pass = LatestPass().ForProperties(roots)) {
        if (const ScannedTty* scanned = pass->Find(path)) {
            const EntryNow now = CheckEntry(roots, *scanned);
            // The entry the kernel names after the node is gone, and with it the interface.
            if (now == EntryNow::Gone) return CR_NO_SUCH_DEVICE_INTERFACE;
            if (now == EntryNow::Same) {
                bool deviceHeld = true;
                std::optional<Property> property = ReadProperty(roots, scanned->tty, key, [&] {
                    std::optional<SysfsDir> device = SysfsDir::Open(scanned->tty.device);
                    deviceHeld = device.has_value();
                    return device;
                });
                // A device that went since the check is for a fresh look to tell.
                if (deviceHeld) return Answer(std::move(property), out);
            }
        }
    }
    const std::optional<HeldSerialTty> held = FindInterface(roots, path);
    if (!held) return CR_NO_SUCH_DEVICE_INTERFACE;
    return Answer(ReadProperty(roots, held->tty, key, [&]() -> const std::optional<SysfsDir>& { return held->device; }),
                  out);
}

bool AllDevices(const WCHAR* deviceId) { return deviceId == nullptr || deviceId[0] == 0; }

// A look at sysfs that could not be made fails the call: an interface list read without it
// would leave out what it could not see.
template <class Call>
CONFIGRET Guarded(Call call) {
    try {
        return call();
    } catch (const LookupFailed& failure) {
        return ConfigRetFromErrno(failure.Error());
    }
}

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
    return Guarded([&] {
        std::shared_ptr<const Listing> listing = ListSerialPorts(roots);
        const std::size_t units = ListUnits(listing->paths);
        if (units > std::numeric_limits<ULONG>::max()) return CR_FAILURE;
        *length = static_cast<ULONG>(units);
        LatestPass().Keep(roots, std::move(listing), true);
        return CR_SUCCESS;
    });
}

CONFIGRET InterfaceList(const SysfsRoots& roots, const GUID* interfaceClass, const WCHAR* deviceId, WCHAR* buffer,
                        ULONG length, ULONG flags) {
    if (interfaceClass == nullptr || buffer == nullptr || length == 0) return CR_INVALID_POINTER;
    if (flags != CM_GET_DEVICE_INTERFACE_LIST_PRESENT) return CR_INVALID_FLAG;
    if (!AllDevices(deviceId)) return kInvalidDeviceId;

    return Guarded([&] {
        std::shared_ptr<const Listing> listing = LatestPass().TakeForList(roots);
        if (!SameGuid(*interfaceClass, GUID_DEVINTERFACE_COMPORT)) {
            *buffer = 0;
            return CR_SUCCESS;
        }
        if (!listing) {
            listing = ListSerialPorts(roots);
            LatestPass().Keep(roots, listing, false);
        }
        const std::vector<WString>& paths = listing->paths;
        if (ListUnits(paths) > length) return CR_BUFFER_SMALL;
        WCHAR* out = buffer;
        for (const WString& path : paths) {
            out = std::copy(path.begin(), path.end(), out);
            *out++ = 0;
        }
        *out = 0;
        return CR_SUCCESS;
    });
}

CONFIGRET InterfaceProperty(const SysfsRoots& roots, const WCHAR* deviceInterface, const DEVPROPKEY* propertyKey,
                            DEVPROPTYPE* propertyType, BYTE* buffer, ULONG* size, ULONG flags) {
    if (deviceInterface == nullptr || propertyKey == nullptr || propertyType == nullptr || size == nullptr) {
        return CR_INVALID_POINTER;
    }
    if (buffer == nullptr && *size != 0) return CR_INVALID_POINTER;
    if (flags != 0) return CR_INVALID_FLAG;

    Property found{};
    if (const CONFIGRET result =
            Guarded([&] { return ReadInterfaceProperty(roots, deviceInterface, *propertyKey, found); });
        result != CR_SUCCESS) {
        return result;
    }
    const Property* property = &found;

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
