// Storage for the property keys. devpkey.h only declares its keys unless <initguid.h> comes
// before it; the serial port name key is missing from the headers and written out here with
// its documented value.
#include "platform/types.h"

#include <initguid.h>
#include <devpkey.h>

extern "C" const DEVPROPKEY DEVPKEY_DeviceInterface_Serial_PortName = {
    {0x4C6BF15C, 0x4C03, 0x4AAC, {0x91, 0xF5, 0x64, 0xC0, 0xF8, 0x52, 0xBC, 0xF4}}, 4};
