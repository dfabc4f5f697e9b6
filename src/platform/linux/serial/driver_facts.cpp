#include "platform/linux/serial/driver_facts.h"

#include <algorithm>

namespace kernel {
namespace {

struct Row {
    std::string_view driver;
    DriverFacts facts;
    // Up to this release (major * 1000 + minor) the facts hold; 0: every release. The first
    // row that holds is taken.
    unsigned upTo;
};

// One row for each driver whose termios says more than it does, with the kernel behaviour
// behind it.
constexpr Row kRows[] = {
    // cdc_acm sends any CSTOPB as bCharFormat 2 and has no stop for XON/XOFF; its output is
    // held by the device's own USB flow, so CRTSCTS loses nothing.
    {"cdc_acm", {false, true, false, nullptr}, 0},
    // cp210x sends BITS_STOP_2 for any CSTOPB; RTS/CTS and XON/XOFF are the chip's own
    // (SET_FLOW), and it reports the rate its table makes, so the read-back finds it.
    {"cp210x", {false, true, true, nullptr}, 0},
    // ch341 writes its LCR with 2 stop bits for any CSTOPB, writes no flow register up to
    // 6.1 (later drivers may: not refused there) and has no stop for XON/XOFF, and reports
    // the rate asked for whatever divisor it sends.
    {"ch341-uart", {false, false, false, Ch341Rate}, 6001},
    {"ch341-uart", {false, true, false, Ch341Rate}, 0},
    // pl2303 sends 1.5 stop bits with 5 data bits, sets the chip's flow register for RTS/CTS
    // and XON/XOFF, and reports the rate its divisor makes.
};

}  // namespace

DriverFacts FactsOfDriver(std::string_view driver, unsigned major, unsigned minor) {
    const unsigned release = major * 1000 + minor;
    for (const Row& row : kRows) {
        if (row.driver == driver && (row.upTo == 0 || release <= row.upTo)) return row.facts;
    }
    return {true, true, true, nullptr};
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
