// The configuration manager's device-interface calls with the platform's semantics, over the
// serial ttys of the given roots. The platform:: entry points run them on /sys and /dev.
//
// Only the serial port class has interfaces here; any other class has none. A device id
// names no device of this backend, so only null (or empty, which means the same) passes.
// Interface paths are the device nodes. Every call looks at sysfs afresh and keeps nothing:
// the size query and the list query each make a pass over class/tty, and a property read
// looks its interface up by its own entry.
#pragma once

#include "platform/linux/devices/sysfs_scan.h"
#include "platform/types.h"

namespace linux_os {

// Units the list needs: every path with its zero unit, plus the final zero unit.
CONFIGRET InterfaceListSize(const SysfsRoots& roots, ULONG* length, const GUID* interfaceClass, const WCHAR* deviceId,
                            ULONG flags);

// The list in `buffer`; CR_BUFFER_SMALL, leaving the buffer as it was, when it does not fit
// in `length` units.
CONFIGRET InterfaceList(const SysfsRoots& roots, const GUID* interfaceClass, const WCHAR* deviceId, WCHAR* buffer,
                        ULONG length, ULONG flags);

// One property of an interface. On success and on CR_BUFFER_SMALL (a null buffer with a
// size of 0 asks for the size) the type and the needed size in bytes are set; on
// CR_NO_SUCH_DEVICE_INTERFACE and CR_NO_SUCH_VALUE nothing is written.
CONFIGRET InterfaceProperty(const SysfsRoots& roots, const WCHAR* deviceInterface, const DEVPROPKEY* propertyKey,
                            DEVPROPTYPE* propertyType, BYTE* buffer, ULONG* size, ULONG flags);

}  // namespace linux_os
