// The configuration manager's device-interface calls over this machine's sysfs and /dev.
#include "platform/api.h"
#include "platform/posix/device_interfaces.h"

namespace platform {
namespace {

// The one place here that ties the calls to the live system: the functions behind them take both
// roots as an argument. Built anew for each call, so the calls share no state.
posix::SysfsRoots SystemRoots() { return {"/sys", "/dev"}; }

}  // namespace

CONFIGRET CM_Get_Device_Interface_List_SizeW(ULONG* length, GUID* interfaceClass, WCHAR* deviceId, ULONG flags) {
    return posix::InterfaceListSize(SystemRoots(), length, interfaceClass, deviceId, flags);
}

// Nothing is held here between the size call and this one, so devices may come or go in between
// and a length obtained earlier can be out of date.
CONFIGRET CM_Get_Device_Interface_ListW(GUID* interfaceClass, WCHAR* deviceId, WCHAR* buffer, ULONG length,
                                        ULONG flags) {
    return posix::InterfaceList(SystemRoots(), interfaceClass, deviceId, buffer, length, flags);
}

CONFIGRET CM_Get_Device_Interface_PropertyW(const WCHAR* deviceInterface, const DEVPROPKEY* propertyKey,
                                            DEVPROPTYPE* propertyType, BYTE* buffer, ULONG* size, ULONG flags) {
    return posix::InterfaceProperty(SystemRoots(), deviceInterface, propertyKey, propertyType, buffer, size, flags);
}

}  // namespace platform
