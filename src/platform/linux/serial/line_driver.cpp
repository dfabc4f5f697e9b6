// The driver's clock through TIOCGSERIAL, its kind through the tty's device number.
#include "platform/posix/kernel/kernel.h"

#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace kernel {
namespace {

// The major number the kernel gives the USB CDC-ACM ttys (ttyACM*).
constexpr unsigned kAcmMajor = 166;

std::uint32_t RateFor38400(unsigned speedFlags) {
    switch (speedFlags & ASYNC_SPD_MASK) {
        case ASYNC_SPD_HI: return 57600;
        case ASYNC_SPD_VHI: return 115200;
        case ASYNC_SPD_SHI: return 230400;
        case ASYNC_SPD_WARP: return 460800;
        default: return 38400;
    }
}

}  // namespace

LineDriver ReadLineDriver(int fd) {
    LineDriver driver{{0, 38400, 0}, true};
    struct stat st {};
    // cdc_acm reports the rate last set as its baud_base: it has no clock, and it sends every
    // CSTOPB as 2 stop bits (CDC's bCharFormat 2), 1.5 never.
    if (::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) == kAcmMajor) {
        driver.oneAndAHalfStopBits = false;
        return driver;
    }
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
