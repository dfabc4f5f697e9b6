// Device interface lists and properties from the configuration manager (cfgmgr32.dll).
#include "platform/api.h"

namespace platform {

// The leading :: picks the system's function; without it the wrapper would call itself. The length
// counts characters, not bytes.
CONFIGRET CM_Get_Device_Interface_List_SizeW(ULONG* length, GUID* interfaceClass, WCHAR* deviceId, ULONG flags) {
    return ::CM_Get_Device_Interface_List_SizeW(length, interfaceClass, deviceId, flags);
}

// Devices may arrive after the size was asked for, so this can still answer CR_BUFFER_SMALL.
CONFIGRET CM_Get_Device_Interface_ListW(GUID* interfaceClass, WCHAR* deviceId, WCHAR* buffer, ULONG length,
                                        ULONG flags) {
    return ::CM_Get_Device_Interface_ListW(interfaceClass, deviceId, buffer, length, flags);
}

// Unlike the list length, size is in bytes, and it is updated on return.
CONFIGRET CM_Get_Device_Interface_PropertyW(const WCHAR* deviceInterface, const DEVPROPKEY* propertyKey,
                                            DEVPROPTYPE* propertyType, BYTE* buffer, ULONG* size, ULONG flags) {
    return ::CM_Get_Device_Interface_PropertyW(deviceInterface, propertyKey, propertyType, buffer, size, flags);
}

}  // namespace platform
