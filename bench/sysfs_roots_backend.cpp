// The three configuration-manager calls over the roots the benchmark chose, in place of the
// backend's own, which read /sys and /dev.
#include "sysfs_roots_backend.h"

#include "platform/api.h"
#include "platform/posix/device_interfaces.h"

namespace bench {
namespace {

posix::SysfsRoots& Roots() {
    static posix::SysfsRoots roots{"/sys", "/dev"};
    return roots;
}

}  // namespace

void UseSysfsRoots(const posix::SysfsRoots& roots) { Roots() = roots; }

}  // namespace bench

namespace platform {

CONFIGRET CM_Get_Device_Interface_List_SizeW(ULONG* length, GUID* interfaceClass, WCHAR* deviceId, ULONG flags) {
    return posix::InterfaceListSize(bench::Roots(), length, interfaceClass, deviceId, flags);
}

CONFIGRET CM_Get_Device_Interface_ListW(GUID* interfaceClass, WCHAR* deviceId, WCHAR* buffer, ULONG length,
                                        ULONG flags) {
    return posix::InterfaceList(bench::Roots(), interfaceClass, deviceId, buffer, length, flags);
}

CONFIGRET CM_Get_Device_Interface_PropertyW(const WCHAR* deviceInterface, const DEVPROPKEY* propertyKey,
                                            DEVPROPTYPE* propertyType, BYTE* buffer, ULONG* size, ULONG flags) {
    return posix::InterfaceProperty(bench::Roots(), deviceInterface, propertyKey, propertyType, buffer, size, flags);
}

}  // namespace platform
