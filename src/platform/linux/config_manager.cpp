// The configuration manager's device-interface calls over the sysfs and /dev that the linked
// roots name.
#include "platform/api.h"
#include "platform/linux/devices/device_interfaces.h"
#include "platform/linux/devices/sysfs_roots.h"

namespace platform {

// The size and the list are separate queries, so a port plugged in between them can leave this
// length too small for the list call.
CONFIGRET CM_Get_Device_Interface_List_SizeW(ULONG* length, GUID* interfaceClass, WCHAR* deviceId, ULONG flags) {
    return linux_os::InterfaceListSize(linux_os::ConfiguredRoots(), length, interfaceClass, deviceId, flags);
}

CONFIGRET CM_Get_Device_Interface_ListW(GUID* interfaceClass, WCHAR* deviceId, WCHAR* buffer, ULONG length,
                                        ULONG flags) {
    return linux_os::InterfaceList(linux_os::ConfiguredRoots(), interfaceClass, deviceId, buffer, length, flags);
}

// Only the path ties this read to the listing: no state is kept here between calls, so a device
// unplugged since then can make it fail. On entry *size is the buffer's capacity in bytes.
CONFIGRET CM_Get_Device_Interface_PropertyW(const WCHAR* deviceInterface, const DEVPROPKEY* propertyKey,
                                            DEVPROPTYPE* propertyType, BYTE* buffer, ULONG* size, ULONG flags) {
    return linux_os::InterfaceProperty(linux_os::ConfiguredRoots(), deviceInterface, propertyKey, propertyType, buffer,
                                       size, flags);
}

}  // namespace platform
