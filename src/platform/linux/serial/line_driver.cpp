// The driver's clock through TIOCGSERIAL, its name and its USB device's descriptor through
// sysfs, the kernel's release through uname.
#include "platform/linux/serial/driver_facts.h"
#include "platform/posix/base/unique_fd.h"
#include "platform/posix/kernel/kernel.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <limits.h>
#include <linux/serial.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace kernel {
namespace {

std::uint32_t RateFor38400(unsigned speedFlags) {
    switch (speedFlags & ASYNC_SPD_MASK) {
        case ASYNC_SPD_HI: return 57600;
        case ASYNC_SPD_VHI: return 115200;
        case ASYNC_SPD_SHI: return 230400;
        case ASYNC_SPD_WARP: return 460800;
        default: return 38400;
    }
}

// The tty's device in sysfs ("/sys/dev/char/188:0/device"); empty for no character device.
std::string DevicePath(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return {};
    char path[64];
    std::snprintf(path, sizeof path, "/sys/dev/char/%u:%u/device", major(st.st_rdev), minor(st.st_rdev));
    return path;
}

// The name of the driver of the tty's device ("cp210x", "cdc_acm"); empty where sysfs has none
// (a pseudo-terminal).
std::string DriverName(const std::string& device) {
    char target[PATH_MAX];
    const ssize_t n = device.empty() ? -1 : ::readlink((device + "/driver").c_str(), target, sizeof target - 1);
    if (n <= 0) return {};
    const std::string path(target, static_cast<std::size_t>(n));
    return path.substr(path.rfind('/') + 1);
}

// One number of the USB device's descriptor, two levels up from a USB-serial port (the port,
// its interface, the device), written in `base`; 0 where there is none.
unsigned DescriptorField(const std::string& device, const char* name, int base) {
    if (device.empty()) return 0;
    const posix::UniqueFd file(::open((device + "/../../" + name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    char text[16] = {};
    if (!file.Valid() || ::read(file.Get(), text, sizeof text - 1) <= 0) return 0;
    return static_cast<unsigned>(std::strtoul(text, nullptr, base));
}

DriverFacts FactsOf(const std::string& device, const std::string& driver) {
    utsname names{};
    unsigned major = 0;
    unsigned minor = 0;
    if (::uname(&names) != 0 || std::sscanf(names.release, "%u.%u", &major, &minor) != 2) major = minor = 0;
    const UsbDevice usb{DescriptorField(device, "bDeviceClass", 16), DescriptorField(device, "bMaxPacketSize0", 10)};
    return FactsOfDriver(driver, major, minor, usb);
}

}  // namespace

LineDriver ReadLineDriver(int fd) {
    const std::string device = DevicePath(fd);
    const std::string name = DriverName(device);
    const DriverFacts facts = FactsOf(device, name);
    LineDriver driver{{0, 38400, 0}, facts.oneAndAHalfStopBits};
    driver.rtsCts = facts.rtsCts;
    driver.xonXoffOutput = facts.xonXoffOutput;
    driver.chipRate = facts.chipRate;
    // cdc_acm reports the rate last set as its baud_base: it has no clock.
    if (name == "cdc_acm") return driver;
    serial_struct serial{};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0 || serial.baud_base <= 0) return driver;
    driver.clock.baudBase = static_cast<std::uint32_t>(serial.baud_base);
    const unsigned flags = static_cast<unsigned>(serial.flags);
    driver.clock.rateFor38400 = RateFor38400(flags);
    if ((flags & ASYNC_SPD_MASK) == ASYNC_SPD_CUST && serial.custom_divisor > 0) {
        driver.clock.divisorFor38400 = static_cast<std::uint32_t>(serial.custom_divisor);
    }
    return driver;
}

}  // namespace kernel
