/*
 * Reads three properties of a serial interface and turns each into a plain value. The getters
 * share ReadProperty, keep no state between calls, and accept a value only when both the return
 * code and the property type are right. They differ in what a failed read gives: an empty name, a
 * restricted port, or an exception for the container id.
 */
#include "discovery/properties.h"

#include "platform/api.h"

#include <algorithm>
#include <cstring>

namespace discovery {
namespace {

constexpr ULONG kPortNameBytes = 1024;

// {00000000-0000-0000-FFFF-FFFFFFFFFFFF} as it lies in memory.
constexpr BYTE kSystemContainerId[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

CONFIGRET ReadProperty(const WString& path, const DEVPROPKEY& key, DEVPROPTYPE& type, BYTE* buffer, ULONG size) {
    // `size` is a by-value copy, so the length the call writes back is dropped here.
    return platform::CM_Get_Device_Interface_PropertyW(path.c_str(), &key, &type, buffer, &size, 0);
}

}  // namespace

WString GetPortName(const WString& path) {
    WCHAR name[kPortNameBytes / sizeof(WCHAR)] = {};
    DEVPROPTYPE type = 0;
    const CONFIGRET cr = ReadProperty(path, DEVPKEY_DeviceInterface_Serial_PortName, type,
                                      reinterpret_cast<BYTE*>(name), kPortNameBytes);
    if (cr != CR_SUCCESS || type != DEVPROP_TYPE_STRING) return WString();
    // The search is bounded by the array, so a value that fills it without a zero still ends
    // inside it.
    return WString(name, std::find(std::begin(name), std::end(name), WCHAR{0}));
}

bool IsInSystemContainer(const WString& path) {
    BYTE id[sizeof kSystemContainerId] = {};
    DEVPROPTYPE type = 0;
    const CONFIGRET cr = ReadProperty(path, DEVPKEY_Device_ContainerId, type, id, sizeof id);
    if (cr != CR_SUCCESS || type != DEVPROP_TYPE_GUID) {
        throw wexception(QEV_W("Failed to get containerId. (cr = 0x%x, DeviceInterface = %s)"), cr, path.c_str());
    }
    return std::memcmp(id, kSystemContainerId, sizeof id) == 0;
}

bool IsRestricted(const WString& path) {
    BYTE value = 0;
    DEVPROPTYPE type = 0;
    const CONFIGRET cr = ReadProperty(path, DEVPKEY_DeviceInterface_Restricted, type, &value, sizeof value);
    // Each kind of failed read counts as restricted.
    return cr != CR_SUCCESS || type != DEVPROP_TYPE_BOOLEAN || value != 0;
}

}  // namespace discovery
