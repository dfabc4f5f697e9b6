#include "platform/linux/devices/device_interfaces.h"

#include "platform/linux/devices/container_id.h"
#include "platform/linux/devices/device_chain.h"
#include "platform/linux/devices/sysfs_read.h"
#include "platform/posix/base/errors.h"
#include "platform/posix/base/utf.h"
#include "platform/posix/devices/name_based_guid.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace linux_os {
namespace {

constexpr CONFIGRET kInvalidDeviceId = 0x1E;  // CR_INVALID_DEVICE_ID

// The largest value: a port name of NAME_MAX bytes, each one unit at most, and its zero.
constexpr std::size_t kMaxPropertyBytes = (NAME_MAX + 1) * sizeof(WCHAR);

// A property's value, held where the call is made: a listing reads three of every port.
struct Property {
    DEVPROPTYPE type;
    std::size_t size;
    BYTE value[kMaxPropertyBytes];
};

bool SameKey(const DEVPROPKEY& a, const DEVPROPKEY& b) { return a.pid == b.pid && posix::SameGuid(a.fmtid, b.fmtid); }

WString InterfacePath(const SerialTty& tty) {
    WString path;
    posix::Utf8ToUtf16(tty.node, false, path);
    return path;
}

using PathView = std::basic_string_view<WCHAR>;

// A pass and the interface paths it gives, each once, in its order: laid out as the list
// query returns them, every path and its zero, then the final zero, in one string.
struct Listing {
    TtyScan scan;
    WString list;
    std::vector<std::size_t> starts;  // where each path begins in `list`
    std::vector<std::size_t> ttyOfPath;  // the scan's tty each path came from

    PathView Path(std::size_t at) const {
        // Each path ends at its zero: the unit before the next path, or the one before the final zero.
        const std::size_t end = (at + 1 < starts.size() ? starts[at + 1] : list.size() - 1) - 1;
        return PathView(list).substr(starts[at], end - starts[at]);
    }

    // The tty behind `path`, or null. Property reads come in the list's order, each path's
    // reads one after another, so the search starts at the path the last one found.
    const ScannedTty* Find(PathView path) const {
        thread_local std::size_t next = 0;
        for (std::size_t step = 0; step < starts.size(); ++step) {
            const std::size_t at = (next + step) % starts.size();
            if (Path(at) == path) {
                next = at;
                return scan.ttys[ttyOfPath[at]].get();
            }
        }
        return nullptr;
    }
};

// Paths that each came from a listed tty, so a caller that took them from the list finds
// its interface again. An interface is listed once: entries whose DEVNAMEs name the same
// node, or whose names only differ in bytes that are not UTF-8, give one path, the first's.
// `earlier` is a pass of the same roots whose ports this one may take over (ScanTtyClass).
std::shared_ptr<const Listing> ListSerialPorts(const SysfsRoots& roots, const Listing* earlier) {
    auto listing = std::make_shared<Listing>();
    listing->scan = ScanTtyClass(roots, earlier ? &earlier->scan : nullptr);
    const std::size_t count = listing->scan.ttys.size();
    // Every tty's path, one after another in one string.
    std::vector<std::size_t> from(count + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
        from[i + 1] = from[i] + *posix::Utf8ToUtf16Length(listing->scan.ttys[i]->tty.node, false);
    }
    WString all(from[count], WCHAR{0});
    for (std::size_t i = 0; i < count; ++i) posix::Utf8ToUtf16(listing->scan.ttys[i]->tty.node, all.data() + from[i]);
    const auto path = [&](std::size_t i) { return PathView(all).substr(from[i], from[i + 1] - from[i]); };
    // Sorted apart from the list, so that equal paths meet: a stable sort keeps the first of
    // each run foremost.
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return path(a) < path(b); });
    std::vector<bool> repeated(count, false);
    for (std::size_t i = 1; i < count; ++i) repeated[order[i]] = path(order[i]) == path(order[i - 1]);
    listing->list.reserve(all.size() + count + 1);
    listing->starts.reserve(count);
    listing->ttyOfPath.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (repeated[i]) continue;
        listing->starts.push_back(listing->list.size());
        listing->list.append(path(i));
        listing->list.push_back(0);
        listing->ttyOfPath.push_back(i);
    }
    listing->list.push_back(0);
    return listing;
}

// The thread's latest pass over class/tty, kept for what the same thread asks next of the
// same roots, and for the next pass of any thread to take unchanged ports over from. A caller sizes its buffer with the size query and fills it with the list query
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

    // The latest pass of the same roots, whichever thread made it: a new pass takes over
    // from it only ports whose entries it finds as that pass saw them.
    std::shared_ptr<const Listing> ToScanFrom(const SysfsRoots& roots) {
        const std::lock_guard<std::mutex> hold(lock_);
        return kept_ && kept_->sys == roots.sys && kept_->dev == roots.dev ? kept_->listing : nullptr;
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

// The kernel names a tty entry after its node with each '/' written as '!', so the entry is
// usually found without a scan; paths that do not map back (a DEVNAME of another shape, a
// name that was not UTF-8) are looked for among all ttys.
std::optional<HeldSerialTty> FindInterface(const SysfsRoots& roots, std::basic_string_view<WCHAR> path) {
    std::string node;
    const std::string prefix = roots.dev + "/";
    if (posix::Utf16ToUtf8(path, true, node) && node.size() > prefix.size() &&
        node.compare(0, prefix.size(), prefix) == 0) {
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

void SetGuid(const GUID& id, Property& out) {
    const auto bytes = posix::GuidBytes(id);
    out.type = DEVPROP_TYPE_GUID;
    out.size = bytes.size();
    std::copy(bytes.begin(), bytes.end(), out.value);
}

GUID ContainerOf(const SysfsRoots& roots, const SerialTty& tty, const std::optional<SysfsDir>& device) {
    return ContainerIdFromIdentity(ContainerIdentity(ReadDeviceChain(roots, tty, device)));
}

// `device` is needed for the container id only: `openDevice` gives it, held.
template <class OpenDevice>
bool ReadProperty(const SysfsRoots& roots, const SerialTty& tty, const DEVPROPKEY& key, OpenDevice openDevice,
                  Property& out) {
    if (SameKey(key, DEVPKEY_DeviceInterface_Serial_PortName)) {
        const std::optional<std::size_t> units = posix::Utf8ToUtf16Length(tty.name, false);
        if (!units || (*units + 1) * sizeof(WCHAR) > sizeof out.value) return false;
        WCHAR name[kMaxPropertyBytes / sizeof(WCHAR)];
        posix::Utf8ToUtf16(tty.name, name);
        name[*units] = 0;
        out.type = DEVPROP_TYPE_STRING;
        out.size = (*units + 1) * sizeof(WCHAR);
        std::memcpy(out.value, name, out.size);
        return true;
    }
    if (SameKey(key, DEVPKEY_Device_ContainerId)) {
        SetGuid(ContainerOf(roots, tty, openDevice()), out);
        return true;
    }
    if (SameKey(key, DEVPKEY_DeviceInterface_Restricted)) {
        out.type = DEVPROP_TYPE_BOOLEAN;
        out.size = 1;
        out.value[0] = MayReadWrite(tty.node) ? DEVPROP_FALSE : DEVPROP_TRUE;
        return true;
    }
    return false;
}

// From the thread's latest pass when the port's entry is as the pass saw it; the access check
// is made afresh there too, and the container id derived from the device chain once for the
// entry's life. Otherwise the interface is looked up afresh.
CONFIGRET ReadInterfaceProperty(const SysfsRoots& roots, std::basic_string_view<WCHAR> path, const DEVPROPKEY& key,
                                Property& out) {
    if (const std::shared_ptr<const Listing> pass = LatestPass().ForProperties(roots)) {
        if (const ScannedTty* scanned = pass->Find(path)) {
            const EntryNow now = CheckEntry(roots, scanned->seen, scanned->tty.name);
            // The entry the kernel names after the node is gone, and with it the interface.
            if (now == EntryNow::Gone) return CR_NO_SUCH_DEVICE_INTERFACE;
            if (now == EntryNow::Same && SameKey(key, DEVPKEY_Device_ContainerId)) {
                if (const std::optional<GUID> kept = scanned->container.Get()) {
                    SetGuid(*kept, out);
                    return CR_SUCCESS;
                }
                // A device that went since the check is for a fresh look to tell.
                if (const std::optional<SysfsDir> device = SysfsDir::Open(scanned->tty.device)) {
                    const GUID id = ContainerOf(roots, scanned->tty, device);
                    scanned->container.Set(id);
                    SetGuid(id, out);
                    return CR_SUCCESS;
                }
            } else if (now == EntryNow::Same) {
                return ReadProperty(
                           roots, scanned->tty, key, [] { return std::optional<SysfsDir>(); }, out)
                           ? CR_SUCCESS
                           : CR_NO_SUCH_VALUE;
            }
        }
    }
    const std::optional<HeldSerialTty> held = FindInterface(roots, path);
    if (!held) return CR_NO_SUCH_DEVICE_INTERFACE;
    const bool read = ReadProperty(
        roots, held->tty, key, [&]() -> const std::optional<SysfsDir>& { return held->device; }, out);
    return read ? CR_SUCCESS : CR_NO_SUCH_VALUE;
}

bool AllDevices(const WCHAR* deviceId) { return deviceId == nullptr || deviceId[0] == 0; }

// A look at sysfs that could not be made fails the call: an interface list read without it
// would leave out what it could not see.
template <class Call>
CONFIGRET Guarded(Call call) {
    try {
        return call();
    } catch (const LookupFailed& failure) {
        return posix::ConfigRetFromErrno(failure.Error());
    }
}

}  // namespace

CONFIGRET InterfaceListSize(const SysfsRoots& roots, ULONG* length, const GUID* interfaceClass, const WCHAR* deviceId,
                            ULONG flags) {
    if (length == nullptr) return CR_INVALID_POINTER;
    *length = 0;
    if (interfaceClass == nullptr) return CR_INVALID_POINTER;
    if (flags != CM_GET_DEVICE_INTERFACE_LIST_PRESENT) return CR_INVALID_FLAG;
    if (!AllDevices(deviceId)) return kInvalidDeviceId;

    if (!posix::SameGuid(*interfaceClass, GUID_DEVINTERFACE_COMPORT)) {
        *length = 1;
        return CR_SUCCESS;
    }
    return Guarded([&] {
        std::shared_ptr<const Listing> listing = ListSerialPorts(roots, LatestPass().ToScanFrom(roots).get());
        const std::size_t units = listing->list.size();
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
        if (!posix::SameGuid(*interfaceClass, GUID_DEVINTERFACE_COMPORT)) {
            *buffer = 0;
            return CR_SUCCESS;
        }
        if (!listing) {
            listing = ListSerialPorts(roots, LatestPass().ToScanFrom(roots).get());
            LatestPass().Keep(roots, listing, false);
        }
        if (listing->list.size() > length) return CR_BUFFER_SMALL;
        std::copy(listing->list.begin(), listing->list.end(), buffer);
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

    Property found;
    if (const CONFIGRET result =
            Guarded([&] { return ReadInterfaceProperty(roots, deviceInterface, *propertyKey, found); });
        result != CR_SUCCESS) {
        return result;
    }

    const auto needed = static_cast<ULONG>(found.size);
    *propertyType = found.type;
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        return CR_BUFFER_SMALL;
    }
    std::copy(found.value, found.value + found.size, buffer);
    *size = needed;
    return CR_SUCCESS;
}

}  // namespace linux_os
