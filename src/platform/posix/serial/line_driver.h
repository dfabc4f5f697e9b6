// Whether a tty's driver runs the rate and the stop bits it is asked for, from what the
// driver says of its clock (kernel::ReadLineDriver).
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

// Whether the driver runs the rate and the stop bits a valid block asks for.
bool DriverRuns(const DCB& dcb, const kernel::LineDriver& driver);

}  // namespace posix
