// The driver's clock through TIOCGSERIAL, its name through sysfs, the kernel's release
// through uname.
#include "platform/linux/serial/driver_facts.h"
#include "platform/posix/kernel/kernel.h"

#include <cstdio>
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

// The name of the driver of the tty's device ("cp210x", "cdc_acm"); empty where sysfs has none
// (a pseudo-terminal).
std::string DriverName(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return {};
    char link[64];
    std::snprintf(link, sizeof link, "/sys/dev/char/%u:%u/device/driver", major(st.st_rdev), minor(st.st_rdev));
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return {};
    const std::string path(target, static_cast<std::size_t>(n));
    return path.substr(path.rfind('/') + 1);
}

DriverFacts FactsOf(const std::string& driver) {
    utsname names{};
    unsigned major = 0;
    unsigned minor = 0;
    if (::uname(&names) != 0 || std::sscanf(names.release, "%u.%u", &major, &minor) != 2) major = minor = 0;
    return FactsOfDriver(driver, major, minor);
}

}  // namespace

LineDriver ReadLineDriver(int fd) {
    const std::string name = DriverName(fd);
    const DriverFacts facts = FactsOf(name);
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
