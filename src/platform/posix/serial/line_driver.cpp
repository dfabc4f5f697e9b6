/*
 * Predicts whether a tty driver would really run a valid block, before anything is written to the
 * line. DriverRuns refuses on stop bits, RTS/CTS or XON/XOFF first, then compares the block's rate
 * with what RunningRate gets from the chip's own function or the clock's divisor.
 * SerialPort::WriteState turns a false answer into ERROR_INVALID_PARAMETER.
 */
#include "platform/posix/serial/line_driver.h"

#include <algorithm>
#include <termios.h>

namespace posix {

std::uint32_t RunningRate(std::uint32_t asked, const kernel::LineClock& clock) {
    if (clock.baudBase == 0 || asked == 0) return asked;
    const std::uint64_t base = clock.baudBase;
    std::uint64_t rate = asked;
    std::uint64_t divisor = 0;
    // Only 38400 can stand for another speed; a custom divisor wins over a substitute rate.
    if (asked == 38400) {
        if (clock.divisorFor38400 != 0) divisor = clock.divisorFor38400;
        else if (clock.rateFor38400 != 0) rate = clock.rateFor38400;
    }
    // The nearest whole divisor, as the driver rounds it; never below one.
    if (divisor == 0) divisor = std::max<std::uint64_t>(1, (base + rate / 2) / rate);
    // With a base of 115200, asking for 50000 gives divisor 2 and so 57600, which RatesAgree
    // rejects as more than 3% off.
    return static_cast<std::uint32_t>((base + divisor / 2) / divisor);
}

bool RatesAgree(std::uint32_t asked, std::uint32_t running) {
    const std::uint64_t a = asked;
    const std::uint64_t r = running;
    const std::uint64_t off = a > r ? a - r : r - a;
    return off * 100 <= a * 3;
}

std::uint32_t RunningRate(std::uint32_t asked, const kernel::LineDriver& driver) {
    return driver.chipRate != nullptr ? driver.chipRate(asked) : RunningRate(asked, driver.clock);
}

bool HoldsOnXoff(kernel::XonXoffOutput how, std::uint8_t xon, std::uint8_t xoff, bool rtsCts) {
    switch (how) {
        case kernel::XonXoffOutput::Always: return true;
        case kernel::XonXoffOutput::WithoutRtsCts: return !rtsCts;
        case kernel::XonXoffOutput::Dc1Dc3WithoutRtsCts: return !rtsCts && xon == 0x11 && xoff == 0x13;
        case kernel::XonXoffOutput::Never: break;
    }
    return false;
}

bool DriverRuns(const DCB& dcb, const kernel::LineDriver& driver, const kernel::LineAttributes& line) {
    if (dcb.StopBits == ONE5STOPBITS && !driver.oneAndAHalfStopBits) return false;
    const bool rtsCts = dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE;
    const bool lineRtsCts = (line.cflag & CRTSCTS) != 0;
    if (rtsCts && !driver.rtsCts && !lineRtsCts) return false;
    const auto holds = [&driver](std::uint8_t xon, std::uint8_t xoff, bool withRtsCts) {
        return HoldsOnXoff(driver.xonXoffOutput, xon, xoff, withRtsCts);
    };
    // Covers only XON/XOFF the driver already fails to carry out. Where it works now, a block
    // adding RTS/CTS is still refused if the driver cannot combine the two.
    const bool lineHeld = (line.iflag & IXON) && !holds(line.cc[VSTART], line.cc[VSTOP], lineRtsCts);
    if (dcb.fOutX && !lineHeld &&
        !holds(static_cast<std::uint8_t>(dcb.XonChar), static_cast<std::uint8_t>(dcb.XoffChar), rtsCts)) {
        return false;
    }
    return RatesAgree(dcb.BaudRate, RunningRate(dcb.BaudRate, driver));
}

}  // namespace posix
