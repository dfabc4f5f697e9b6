// A stand-in for the configuration manager's three calls that the library makes, for tests
// under wine, whose own cfgmgr32 has only stubs. Test code only: never installed or shipped.
// It answers like the real one for the serial port interface class and the documented keys,
// and reports nothing for any other class or key, so a wrong GUID or key in the library shows.
#include "standin_ports.h"

#include <windows.h>

// After <windows.h>, whose types it uses without including it.
#include <devpropdef.h>

#include <cstring>

namespace {

using CONFIGRET = DWORD;
constexpr CONFIGRET CR_SUCCESS = 0x00;
constexpr CONFIGRET CR_INVALID_POINTER = 0x03;
constexpr CONFIGRET CR_INVALID_FLAG = 0x04;
constexpr CONFIGRET CR_BUFFER_SMALL = 0x1A;
constexpr CONFIGRET CR_NO_SUCH_VALUE = 0x25;
constexpr CONFIGRET CR_NO_SUCH_DEVICE_INTERFACE = 0x37;

constexpr GUID kComPortClass = {0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
constexpr DEVPROPKEY kPortNameKey = {{0x4C6BF15C, 0x4C03, 0x4AAC, {0x91, 0xF5, 0x64, 0xC0, 0xF8, 0x52, 0xBC, 0xF4}}, 4};
constexpr DEVPROPKEY kContainerIdKey = {{0x8C7ED206, 0x3F8A, 0x4827, {0xB3, 0xAB, 0xAE, 0x9E, 0x1F, 0xAE, 0xFC, 0x6C}},
                                        2};
constexpr DEVPROPKEY kRestrictedKey = {{0x026E516E, 0xB814, 0x414B, {0x83, 0xCD, 0x85, 0x6D, 0x6F, 0xEF, 0x48, 0x22}},
                                       6};
constexpr GUID kSystemContainer = {0x00000000, 0x0000, 0x0000, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
// Any other container: the same for every port, as for the ports of one adapter.
constexpr GUID kAdapterContainer = {0x5145565F, 0x7573, 0x4272, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};

bool SameKey(const DEVPROPKEY& a, const DEVPROPKEY& b) {
    return a.pid == b.pid && std::memcmp(&a.fmtid, &b.fmtid, sizeof(GUID)) == 0;
}

// The interfaces of a class as the list query returns them: each path with its zero unit,
// then the zero unit that ends the list.
std::wstring InterfaceList(const GUID* interfaceClass) {
    std::wstring list;
    if (std::memcmp(interfaceClass, &kComPortClass, sizeof(GUID)) == 0) {
        for (const testsupport::Port& port : testsupport::ConfiguredPorts()) list += port.path + L'\0';
    }
    return list + L'\0';
}

CONFIGRET Answer(DEVPROPTYPE type, const void* value, ULONG size, DEVPROPTYPE* propertyType, BYTE* buffer,
                 ULONG* bufferSize) {
    *propertyType = type;
    const ULONG room = *bufferSize;
    *bufferSize = size;
    if (room < size || buffer == nullptr) return CR_BUFFER_SMALL;
    std::memcpy(buffer, value, size);
    return CR_SUCCESS;
}

}  // namespace

extern "C" __declspec(dllexport) CONFIGRET WINAPI
    CM_Get_Device_Interface_List_SizeW(ULONG* length, GUID* interfaceClass, WCHAR* deviceId, ULONG flags) {
    if (length == nullptr || interfaceClass == nullptr) return CR_INVALID_POINTER;
    if (deviceId != nullptr || flags != 0) return CR_INVALID_FLAG;
    *length = static_cast<ULONG>(InterfaceList(interfaceClass).size());
    return CR_SUCCESS;
}

extern "C" __declspec(dllexport) CONFIGRET WINAPI
    CM_Get_Device_Interface_ListW(GUID* interfaceClass, WCHAR* deviceId, WCHAR* buffer, ULONG length, ULONG flags) {
    if (buffer == nullptr || interfaceClass == nullptr) return CR_INVALID_POINTER;
    if (deviceId != nullptr || flags != 0) return CR_INVALID_FLAG;
    const std::wstring list = InterfaceList(interfaceClass);
    if (list.size() > length) return CR_BUFFER_SMALL;
    std::memcpy(buffer, list.data(), list.size() * sizeof(WCHAR));
    return CR_SUCCESS;
}

extern "C" __declspec(dllexport) CONFIGRET WINAPI
    CM_Get_Device_Interface_PropertyW(const WCHAR* deviceInterface, const DEVPROPKEY* propertyKey,
                                      DEVPROPTYPE* propertyType, BYTE* buffer, ULONG* bufferSize, ULONG flags) {
    if (deviceInterface == nullptr || propertyKey == nullptr || propertyType == nullptr || bufferSize == nullptr) {
        return CR_INVALID_POINTER;
    }
    if (flags != 0) return CR_INVALID_FLAG;
    for (const testsupport::Port& port : testsupport::ConfiguredPorts()) {
        if (_wcsicmp(port.path.c_str(), deviceInterface) != 0) continue;
        if (SameKey(*propertyKey, kPortNameKey)) {
            return Answer(DEVPROP_TYPE_STRING, port.name.c_str(),
                          static_cast<ULONG>((port.name.size() + 1) * sizeof(WCHAR)), propertyType, buffer, bufferSize);
        }
        if (SameKey(*propertyKey, kContainerIdKey)) {
            if (port.containerIdUnreadable) return CR_NO_SUCH_VALUE;
            return Answer(DEVPROP_TYPE_GUID, port.systemContainer ? &kSystemContainer : &kAdapterContainer,
                          sizeof(GUID), propertyType, buffer, bufferSize);
        }
        if (SameKey(*propertyKey, kRestrictedKey)) {
            const DEVPROP_BOOLEAN restricted = port.restricted ? DEVPROP_TRUE : DEVPROP_FALSE;
            return Answer(DEVPROP_TYPE_BOOLEAN, &restricted, sizeof restricted, propertyType, buffer, bufferSize);
        }
        return CR_NO_SUCH_VALUE;
    }
    return CR_NO_SUCH_DEVICE_INTERFACE;
}
