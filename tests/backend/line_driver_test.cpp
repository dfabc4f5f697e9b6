// What a driver runs of the rate and the stop bits asked, from tables of the clocks drivers
// report: the rate a whole divisor makes, the old 38400 aliases, CDC-ACM's stop bits.
#include "platform/posix/serial/line_driver.h"

#include <gtest/gtest.h>

namespace {

using kernel::LineClock;
using kernel::LineDriver;

constexpr LineClock kNoClock{0, 38400, 0};
constexpr LineClock kUart{115200, 38400, 0};  // an 8250 on the PC's 1.8432 MHz crystal
constexpr LineClock kFtdi{24000000, 38400, 0};  // an FTDI chip's eighths of 3 MHz
constexpr LineClock kSpdHi{115200, 57600, 0};  // setserial spd_hi
constexpr LineClock kSpdCust{115200, 38400, 12};  // setserial spd_cust divisor 12
constexpr LineClock kSpdCust3{115200, 38400, 3};

TEST(LineDriver, TheRateTheLineRunsAndWhetherItIsTaken) {
    struct Case {
        const char* name;
        LineClock clock;
        std::uint32_t asked;
        std::uint32_t runs;
        bool taken;
    };
    const Case cases[] = {
        {"no clock: the rate asked", kNoClock, 31250, 31250, true},
        {"8250, 31250: divisor 4 makes 28800, 7.8% off", kUart, 31250, 28800, false},
        {"8250, 56000: divisor 2 makes 57600, 2.9% off", kUart, 56000, 57600, true},
        {"8250, 7200: divisor 16, exact", kUart, 7200, 7200, true},
        {"8250, 110: divisor 1047", kUart, 110, 110, true},
        {"8250, 250000: above the clock, divisor 1", kUart, 250000, 115200, false},
        {"8250, 50: the nearest divisor, 2304", kUart, 50, 50, true},
        {"FTDI, 31250: an eighth-step divisor, exact", kFtdi, 31250, 31250, true},
        {"FTDI, 921600: 26 eighths, 0.2% off", kFtdi, 921600, 923077, true},
        {"FTDI, 3000000: its top rate", kFtdi, 3000000, 3000000, true},
        {"spd_hi: 38400 runs 57600", kSpdHi, 38400, 57600, false},
        {"spd_hi: other rates as they are", kSpdHi, 19200, 19200, true},
        {"spd_cust 12: 38400 runs 9600", kSpdCust, 38400, 9600, false},
        {"spd_cust 3: 38400 runs 38400", kSpdCust3, 38400, 38400, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(posix::RunningRate(c.asked, c.clock), c.runs);
        DCB dcb{};
        dcb.BaudRate = c.asked;
        dcb.ByteSize = 8;
        EXPECT_EQ(posix::DriverRuns(dcb, {c.clock, true}), c.taken);
    }
}

TEST(LineDriver, OneAndAHalfStopBitsOnlyWhereTheDriverRunsThem) {
    DCB dcb{};
    dcb.BaudRate = 9600;
    dcb.ByteSize = 5;
    for (BYTE stop : {ONESTOPBIT, ONE5STOPBITS}) {
        dcb.StopBits = stop;
        SCOPED_TRACE(static_cast<int>(stop));
        EXPECT_TRUE(posix::DriverRuns(dcb, {kUart, true}));
        EXPECT_EQ(posix::DriverRuns(dcb, {kNoClock, false}), stop == ONESTOPBIT);
    }
}

TEST(LineDriver, RatesAgreeWithinThreePercentEitherWay) {
    EXPECT_TRUE(posix::RatesAgree(100000, 103000));
    EXPECT_TRUE(posix::RatesAgree(100000, 97000));
    EXPECT_FALSE(posix::RatesAgree(100000, 103001));
    EXPECT_FALSE(posix::RatesAgree(100000, 96999));
    EXPECT_TRUE(posix::RatesAgree(4294967295u, 4294967295u));
}

}  // namespace
