// Storage for the interface class and the property keys. The system headers only declare
// them unless <initguid.h> comes before them, and they may be read a second time for that;
// the serial port name key is missing from the headers and written out here with its
// documented value. Nothing is left to a system library's copy (mingw-w64's libuuid has the
// interface class, the SDK's is not documented to).
#include "platform/types.h"

// Before the headers that follow it, in a block of its own so that no sorting moves it.
#include <initguid.h>

#include <devpkey.h>
#include <winioctl.h>

extern "C" const DEVPROPKEY DEVPKEY_DeviceInterface_Serial_PortName = {
    {0x4C6BF15C, 0x4C03, 0x4AAC, {0x91, 0xF5, 0x64, 0xC0, 0xF8, 0x52, 0xBC, 0xF4}}, 4};
