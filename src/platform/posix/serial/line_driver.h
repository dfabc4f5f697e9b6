// Whether a tty's driver carries out the rate, the stop bits and the flow control it is asked
// for, from what the driver says of its clock and what is known of it (kernel::ReadLineDriver).
#pragma once

#include "platform/posix/kernel/kernel.h"
#include "platform/types.h"

#include <cstdint>

namespace posix {

// The rate the line runs when `asked` is set, to the nearest bit per second; `asked` itself
// where the clock is unknown.
std::uint32_t RunningRate(std::uint32_t asked, const kernel::LineClock& clock);

// Whether two UARTs at these rates still frame each other's bytes: within 3%.
bool RatesAgree(std::uint32_t asked, std::uint32_t running);

// The rate the driver's device runs when `asked` is set: the chip's own where the driver
// makes it (LineDriver::chipRate), otherwise as the clock makes it.
std::uint32_t RunningRate(std::uint32_t asked, const kernel::LineDriver& driver);

// Whether a driver of that kind holds its output on the far end's XOFF when the line has these
// XON and XOFF characters and RTS/CTS on or off.
bool HoldsOnXoff(kernel::XonXoffOutput how, std::uint8_t xon, std::uint8_t xoff, bool rtsCts);

// Whether the driver carries out what a valid block asks of the rate, the stop bits and the
// flow control, on the line as it is now. RTS/CTS or XON/XOFF that the line holds already is
// kept, carried out or not: a program set it, and an open that marks only the rate must not
// fail on it; only turning it on is refused. The line holds XON/XOFF where it has IXON in a
// form the driver does not carry out either (other characters, or with CRTSCTS).
bool DriverRuns(const DCB& dcb, const kernel::LineDriver& driver, const kernel::LineAttributes& line);

}  // namespace posix
