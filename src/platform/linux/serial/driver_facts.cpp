#include "platform/linux/serial/driver_facts.h"

#include <algorithm>

namespace kernel {
namespace {

// pl2303 takes a PL2303H (its "legacy" type, the one it never switches the chip's XON/XOFF on
// for) from the device descriptor: class 2, or a control endpoint other than 64 bytes.
bool Pl2303H(const UsbDevice& device) {
    return device.deviceClass == 0x02 || (device.maxPacketSize0 != 0 && device.maxPacketSize0 != 64);
}

struct Row {
    std::string_view driver;
    DriverFacts facts;
    // Up to this release (major * 1000 + minor) the facts hold; 0: every release.
    unsigned upTo;
    bool (*onlyFor)(const UsbDevice&);  // the row holds for these devices alone; null: all
};

// One row for each driver whose termios says more than it does, with the kernel behaviour
// behind it; the first row that holds is taken.
constexpr Row kRows[] = {
    // cdc_acm sends any CSTOPB as bCharFormat 2 and has no stop for XON/XOFF; its output is
    // held by the device's own USB flow, so CRTSCTS loses nothing.
    {"cdc_acm", {false, true, XonXoffOutput::Never, nullptr}, 0, nullptr},
    // cp210x sends BITS_STOP_2 for any CSTOPB; RTS/CTS and XON/XOFF are the chip's own
    // (SET_FLOW, both at once, with SET_CHARS sending VSTART and VSTOP), and it reports the
    // rate its table makes, so the read-back finds it.
    {"cp210x", {false, true, XonXoffOutput::Always, nullptr}, 0, nullptr},
    // ch341 writes its LCR with 2 stop bits for any CSTOPB, has no stop for XON/XOFF, and
    // reports the rate asked for whatever divisor it sends. It writes no flow register for
    // CRTSCTS before 6.14 ("USB: serial: ch341: add hardware flow control RTS/CTS"); a later
    // release is told by uname's.
    {"ch341-uart", {false, false, XonXoffOutput::Never, Ch341Rate}, 6013, nullptr},
    {"ch341-uart", {false, true, XonXoffOutput::Never, Ch341Rate}, 0, nullptr},
    // pl2303 sends 1.5 stop bits with 5 data bits and sets the chip's flow register for
    // RTS/CTS, and for XON/XOFF only without CRTSCTS, with VSTART and VSTOP DC1 and DC3 and
    // IXANY off (which a line here never has), on every type but the H
    // (pl2303_enable_xonxoff); it reports the rate its divisor makes.
    {"pl2303", {true, true, XonXoffOutput::Never, nullptr}, 0, Pl2303H},
    {"pl2303", {true, true, XonXoffOutput::Dc1Dc3WithoutRtsCts, nullptr}, 0, nullptr},
    // ftdi_sio sends SET_FLOW_CTRL for RTS/CTS or, without CRTSCTS, for XON/XOFF with VSTART
    // and VSTOP; it sends 2 stop bits for any CSTOPB.
    {"ftdi_sio", {false, true, XonXoffOutput::WithoutRtsCts, nullptr}, 0, nullptr},
};

}  // namespace

DriverFacts FactsOfDriver(std::string_view driver, unsigned major, unsigned minor, const UsbDevice& device) {
    const unsigned release = major * 1000 + minor;
    for (const Row& row : kRows) {
        if (row.driver == driver && (row.upTo == 0 || release <= row.upTo) &&
            (row.onlyFor == nullptr || row.onlyFor(device))) {
            return row.facts;
        }
    }
    return {true, true, XonXoffOutput::Always, nullptr};
}

std::uint32_t Ch341Rate(std::uint32_t asked) {
    constexpr std::uint64_t kClock = 48000000;
    const auto clockDivisor = [](unsigned prescaler, unsigned fact) {
        return std::uint64_t{1} << (12 - 3 * prescaler - fact);
    };
    const std::uint64_t speed = std::clamp<std::uint64_t>(asked, 46, 3000000);
    // The highest base clock whose divisor stays below 512, then halved where the divisor
    // falls outside 9 to 255, then the nearer of two divisors: as ch341_get_divisor. A chip
    // with the driver's limited-prescaler quirk runs some rates coarser; its driver tells it
    // by a failed read nobody else sees, so those are not refused on a guess.
    unsigned prescaler = 3;
    while (prescaler > 0 && speed <= kClock / (clockDivisor(prescaler, 1) * 512)) --prescaler;
    std::uint64_t divisorClock = clockDivisor(prescaler, 1);
    std::uint64_t divisor = kClock / (divisorClock * speed);
    if (divisor < 9 || divisor > 255) {
        divisor /= 2;
        divisorClock *= 2;
    }
    if (16 * kClock / (divisorClock * divisor) - 16 * speed >=
        16 * speed - 16 * kClock / (divisorClock * (divisor + 1))) {
        ++divisor;
    }
    return static_cast<std::uint32_t>(kClock / (divisorClock * divisor));
}

}  // namespace kernel
