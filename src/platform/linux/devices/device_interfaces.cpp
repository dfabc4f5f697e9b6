#include "platform/linux/devices/device_interfaces.h"

#include "platform/linux/devices/device_chain.h"
#include "platform/posix/base/errors.h"
#include "platform/posix/base/utf.h"
#include "platform/posix/devices/name_based_guid.h"
#include "platform/posix/devices/natural_order.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace linux_os {
namespace {

constexpr CONFIGRET kInvalidDeviceId = 0x1E;  // CR_INVALID_DEVICE_ID

// The largest value: a port name of NAME_MAX bytes, each one unit at most, and its zero.
constexpr std::size_t kMaxPropertyBytes = (NAME_MAX + 1) * sizeof(WCHAR);

using PathView = std::basic_string_view<WCHAR>;

// A property's value, held where the call is made: a listing reads three of every port.
struct Property {
    DEVPROPTYPE type;
    std::size_t size;
    BYTE value[kMaxPropertyBytes];
};

bool SameKey(const DEVPROPKEY& a, const DEVPROPKEY& b) { return a.pid == b.pid && posix::SameGuid(a.fmtid, b.fmtid); }

// The serial ports of one pass over class/tty, as the list query lays them out: every path
// and its zero, then the final zero. An interface is listed once: entries whose DEVNAMEs name
// the same node, or whose names only differ in bytes that are not UTF-8, give one path, that
// of the first in natural order.
class PortList {
public:
    explicit PortList(const SysfsRoots& roots) {
        const std::optional<TtyClass> ttys = TtyClass::Open(roots);
        if (!ttys) return;
        std::string node;
        ttys->ForEach([&](const TtyView& tty) {
            Port port;
            port.key = keys_.size();
            posix::AppendNaturalKey(tty.name, keys_);
            port.keyEnd = keys_.size();
            node.assign(roots.dev).append("/").append(tty.devName);
            port.path = paths_.size();
            paths_.resize(port.path + *posix::Utf8ToUtf16Length(node, false));
            posix::Utf8ToUtf16(node, paths_.data() + port.path);
            port.pathEnd = paths_.size();
            ports_.push_back(port);
        });
        std::sort(ports_.begin(), ports_.end(), [&](const Port& a, const Port& b) { return Key(a) < Key(b); });
        // Sorted apart by path, so that equal paths meet: a stable sort keeps the first of each run foremost.
        std::vector<std::size_t> byPath(ports_.size());
        for (std::size_t i = 0; i < byPath.size(); ++i) byPath[i] = i;
        std::stable_sort(byPath.begin(), byPath.end(),
                         [&](std::size_t a, std::size_t b) { return Path(ports_[a]) < Path(ports_[b]); });
        std::vector<bool> repeated(ports_.size(), false);
        for (std::size_t i = 1; i < byPath.size(); ++i) {
            repeated[byPath[i]] = Path(ports_[byPath[i]]) == Path(ports_[byPath[i - 1]]);
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < ports_.size(); ++i) {
            if (!repeated[i]) ports_[kept++] = ports_[i];
        }
        ports_.resize(kept);
    }

    std::size_t Units() const {
        std::size_t units = 1;
        for (const Port& port : ports_) units += port.pathEnd - port.path + 1;
        return units;
    }

    void CopyTo(WCHAR* out) const {
        for (const Port& port : ports_) {
            const PathView path = Path(port);
            out = std::copy(path.begin(), path.end(), out);
            *out++ = 0;
        }
        *out = 0;
    }

private:
    struct Port {
        std::size_t key, keyEnd;  // in keys_
        std::size_t path, pathEnd;  // in paths_
    };
    std::string_view Key(const Port& p) const { return std::string_view(keys_).substr(p.key, p.keyEnd - p.key); }
    PathView Path(const Port& p) const { return PathView(paths_).substr(p.path, p.pathEnd - p.path); }

    std::string keys_;  // every port's natural-order key, one after another
    WString paths_;  // every port's path, one after another
    std::vector<Port> ports_;
};

// The node of `tty` as a path of its own, in `out`; false when it does not fit.
bool NodeOf(const SysfsRoots& roots, const TtyView& tty, RelativeName& out) {
    return out.Set(roots.dev, "/", tty.devName);
}

// The serial tty whose node is `path`. The kernel names a tty entry after its node with each
// '/' written as '!', so the entry is usually found without a pass; paths that do not map
// back (a DEVNAME of another shape, a name that was not UTF-8) are looked for among all ttys,
// the first in natural order answering.
std::optional<TtyView> FindInterface(const SysfsRoots& roots, PathView path, TtyBuffers& room) {
    const std::string_view prefix = roots.dev;
    char node[PATH_MAX];
    const std::optional<std::size_t> bytes = posix::Utf16ToUtf8Length(path, true);
    if (bytes && *bytes < sizeof node) {
        posix::Utf16ToUtf8(path, node);
        const std::string_view text(node, *bytes);
        if (text.size() > prefix.size() + 1 && text.compare(0, prefix.size(), prefix) == 0 &&
            text[prefix.size()] == '/') {
            const std::string_view devName = text.substr(prefix.size() + 1);
            if (devName.size() < sizeof room.entryName) {
                std::replace_copy(devName.begin(), devName.end(), room.entryName, '/', '!');
                const std::optional<TtyView> tty =
                    InspectEntry(roots, std::string_view(room.entryName, devName.size()), room);
                if (tty && tty->devName == devName) return tty;
            }
        }
    }
    std::optional<std::string> first;
    std::string firstKey, key;
    WString nodePath;
    RelativeName nodeName;
    const std::optional<TtyClass> ttys = TtyClass::Open(roots);
    if (!ttys) return std::nullopt;
    ttys->ForEach([&](const TtyView& tty) {
        if (!NodeOf(roots, tty, nodeName)) return;
        posix::Utf8ToUtf16(nodeName.text, false, nodePath);
        if (nodePath != path) return;
        key.clear();
        posix::AppendNaturalKey(tty.name, key);
        if (!first || key < firstKey) {
            first = std::string(tty.name);
            firstKey = key;
        }
    });
    // Looked at once more, into the caller's buffers.
    if (!first) return std::nullopt;
    std::copy(first->begin(), first->end(), room.entryName);
    return InspectEntry(roots, std::string_view(room.entryName, first->size()), room);
}

bool ReadProperty(const SysfsRoots& roots, const TtyView& tty, const DEVPROPKEY& key, Property& out) {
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
        const auto bytes = posix::GuidBytes(ContainerIdOf(tty));
        out.type = DEVPROP_TYPE_GUID;
        out.size = bytes.size();
        std::copy(bytes.begin(), bytes.end(), out.value);
        return true;
    }
    if (SameKey(key, DEVPKEY_DeviceInterface_Restricted)) {
        RelativeName node;
        out.type = DEVPROP_TYPE_BOOLEAN;
        out.size = 1;
        out.value[0] = NodeOf(roots, tty, node) && MayReadWrite(node.text) ? DEVPROP_FALSE : DEVPROP_TRUE;
        return true;
    }
    return false;
}

// Every read looks the interface up afresh: the port's entry, its device and its node as
// they are now.
CONFIGRET ReadInterfaceProperty(const SysfsRoots& roots, PathView path, const DEVPROPKEY& key, Property& out) {
    TtyBuffers room;
    const std::optional<TtyView> tty = FindInterface(roots, path, room);
    if (!tty) return CR_NO_SUCH_DEVICE_INTERFACE;
    return ReadProperty(roots, *tty, key, out) ? CR_SUCCESS : CR_NO_SUCH_VALUE;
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
        const std::size_t units = PortList(roots).Units();
        if (units > std::numeric_limits<ULONG>::max()) return CR_FAILURE;
        *length = static_cast<ULONG>(units);
        return CR_SUCCESS;
    });
}

CONFIGRET InterfaceList(const SysfsRoots& roots, const GUID* interfaceClass, const WCHAR* deviceId, WCHAR* buffer,
                        ULONG length, ULONG flags) {
    if (interfaceClass == nullptr || buffer == nullptr || length == 0) return CR_INVALID_POINTER;
    if (flags != CM_GET_DEVICE_INTERFACE_LIST_PRESENT) return CR_INVALID_FLAG;
    if (!AllDevices(deviceId)) return kInvalidDeviceId;

    if (!posix::SameGuid(*interfaceClass, GUID_DEVINTERFACE_COMPORT)) {
        *buffer = 0;
        return CR_SUCCESS;
    }
    return Guarded([&] {
        const PortList list(roots);
        if (list.Units() > length) return CR_BUFFER_SMALL;
        list.CopyTo(buffer);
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
