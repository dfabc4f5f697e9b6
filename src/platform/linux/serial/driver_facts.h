// What each kernel driver carries out of a line where its termios does not show it: a driver
// keeps every flag it is given, CRTSCTS and IXON among them, and reports back the rate it was
// asked for, whatever it sends its device.
#pragma once

#include "platform/posix/kernel/kernel.h"

#include <cstdint>
#include <string_view>

namespace kernel {

struct DriverFacts {
    bool oneAndAHalfStopBits;  // runs CSTOPB with 5 data bits as 1.5
    bool rtsCts;  // carries out CRTSCTS
    XonXoffOutput xonXoffOutput;  // when it holds its output on the far end's XOFF
    std::uint32_t (*chipRate)(std::uint32_t asked);  // see LineDriver::chipRate
};

// What the device descriptor of the tty's USB device says (sysfs's bDeviceClass and
// bMaxPacketSize0), which some drivers tell their chip's type by; 0 where there is none.
struct UsbDevice {
    unsigned deviceClass;
    unsigned maxPacketSize0;
};

// The facts of the driver that the kernel names `driver` (the name of the tty's device's
// driver in sysfs) on the kernel release major.minor, for that device; a driver not in the
// table carries out everything it is asked.
DriverFacts FactsOfDriver(std::string_view driver, unsigned major, unsigned minor, const UsbDevice& device);

// The rate a CH340/CH341 runs when ch341 is asked for `asked`: the nearest its prescaler and
// 8-bit divisor make from 48 MHz, within the 46 to 3000000 its driver clamps to.
std::uint32_t Ch341Rate(std::uint32_t asked);

}  // namespace kernel
