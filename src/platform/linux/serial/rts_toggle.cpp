// Linux carries RTS toggle out through the driver's RS-485 mode.
#include "platform/posix/kernel/kernel.h"

#include <cstdint>
#include <linux/serial.h>
#include <sys/ioctl.h>

namespace kernel {
namespace {

// The tty's RS-485 settings; false when it has none at all (a pseudo-terminal, a USB
// adapter). A UART reports them even where its driver cannot switch the mode on, which only
// TIOCSRS485 tells.
bool ReadRs485(int fd, serial_rs485& settings) {
    settings = {};
    return ::ioctl(fd, TIOCGRS485, &settings) == 0;
}

bool Toggles(const serial_rs485& settings) {
    return (settings.flags & SER_RS485_ENABLED) != 0 && (settings.flags & SER_RS485_RTS_ON_SEND) != 0;
}

// `now` is what ReadRs485 read of the tty just before, and `hasSettings` its answer.
DWORD ApplyRtsToggle(int fd, bool toggle, bool hasSettings, const serial_rs485& now) {
    if (!toggle && (!hasSettings || !(now.flags & SER_RS485_ENABLED))) return ERROR_SUCCESS;
    if (toggle && !hasSettings) return ERROR_INVALID_PARAMETER;
    serial_rs485 asked = now;
    asked.flags &= ~static_cast<std::uint32_t>(SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND | SER_RS485_RTS_AFTER_SEND);
    if (toggle) asked.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    if (::ioctl(fd, TIOCSRS485, &asked) != 0) return ERROR_INVALID_PARAMETER;
    // A driver adjusts what it cannot do instead of refusing it.
    serial_rs485 after{};
    if (!ReadRs485(fd, after) || Toggles(after) != toggle) {
        ::ioctl(fd, TIOCSRS485, &now);
        return ERROR_INVALID_PARAMETER;
    }
    return ERROR_SUCCESS;
}

}  // namespace

bool RtsToggles(int fd) {
    serial_rs485 settings{};
    return ReadRs485(fd, settings) && Toggles(settings);
}

DWORD ChangeRtsToggle(int fd, bool toggle, const std::function<DWORD()>& then) {
    serial_rs485 before{};
    const bool hasSettings = ReadRs485(fd, before);
    DWORD failure = ApplyRtsToggle(fd, toggle, hasSettings, before);
    if (failure != ERROR_SUCCESS) return failure;
    failure = then();
    if (failure != ERROR_SUCCESS && hasSettings) ::ioctl(fd, TIOCSRS485, &before);
    return failure;
}

}  // namespace kernel
