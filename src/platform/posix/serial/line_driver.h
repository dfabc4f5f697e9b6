// What a tty's driver runs of the rate and the stop bits it is asked for, where it says so.
// A driver reports back the rate it was asked for even where its divisor makes another
// (an 8250 asked for 31250 on a 115200 clock runs 28800), and termios has one stop-bit flag,
// CSTOPB, which a UART runs as 1.5 stop bits with 5 data bits but a USB CDC-ACM device is
// always sent as 2.
#pragma once

#include "platform/types.h"

#include <cstdint>

namespace posix {

// The clock behind a driver's rate: it runs a whole divisor of baudBase, the nearest.
struct LineClock {
    std::uint32_t baudBase;  // 0: the driver shows no clock
    // What it runs when 38400 is asked for: the old way of reaching higher rates or a
    // divisor of one's own (setserial's spd_hi, spd_cust and the rest) still holds there.
    std::uint32_t rateFor38400;  // 38400, or the rate it stands for
    std::uint32_t divisorFor38400;  // a custom divisor, or 0
};

struct LineDriver {
    LineClock clock;
    bool oneAndAHalfStopBits;  // runs CSTOPB with 5 data bits as 1.5
};

// What the driver of the tty behind fd says of itself. A driver that shows nothing reads as
// a clock of 0 and as running 1.5 stop bits: nothing is refused on a guess.
LineDriver ReadLineDriver(int fd);

// The rate the line runs when `asked` is set, to the nearest bit per second; `asked` itself
// where the clock is unknown.
std::uint32_t RunningRate(std::uint32_t asked, const LineClock& clock);

// Whether two UARTs at these rates still frame each other's bytes: within 3%.
bool RatesAgree(std::uint32_t asked, std::uint32_t running);

// Whether the driver runs the rate and the stop bits a valid block asks for.
bool DriverRuns(const DCB& dcb, const LineDriver& driver);

}  // namespace posix
