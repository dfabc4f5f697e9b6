// What a driver runs of the rate, the stop bits and the flow control asked, from tables of the
// clocks drivers report (the rate a whole divisor makes, the old 38400 aliases) and of what
// each driver is known to carry out (CDC-ACM's and the USB-serial chips' drivers).
#include "platform/posix/serial/line_driver.h"
#include "platform/linux/serial/driver_facts.h"

#include <gtest/gtest.h>
#include <string>
#include <termios.h>

namespace {

using kernel::LineClock;
using kernel::LineDriver;

constexpr LineClock kNoClock{0, 38400, 0};
constexpr LineClock kUart{115200, 38400, 0};  // an 8250 on the PC's 1.8432 MHz crystal
constexpr LineClock kFtdi{24000000, 38400, 0};  // an FTDI chip's eighths of 3 MHz
constexpr LineClock kSpdHi{115200, 57600, 0};  // setserial spd_hi
constexpr LineClock kSpdCust{115200, 38400, 12};  // setserial spd_cust divisor 12
constexpr LineClock kSpdCust3{115200, 38400, 3};
constexpr kernel::LineAttributes kLine{};  // no flow control on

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
        EXPECT_EQ(posix::DriverRuns(dcb, {c.clock, true}, kLine), c.taken);
    }
}

TEST(LineDriver, OneAndAHalfStopBitsOnlyWhereTheDriverRunsThem) {
    DCB dcb{};
    dcb.BaudRate = 9600;
    dcb.ByteSize = 5;
    for (BYTE stop : {ONESTOPBIT, ONE5STOPBITS}) {
        dcb.StopBits = stop;
        SCOPED_TRACE(static_cast<int>(stop));
        EXPECT_TRUE(posix::DriverRuns(dcb, {kUart, true}, kLine));
        EXPECT_EQ(posix::DriverRuns(dcb, {kNoClock, false}, kLine), stop == ONESTOPBIT);
    }
}

TEST(LineDriver, RatesAgreeWithinThreePercentEitherWay) {
    EXPECT_TRUE(posix::RatesAgree(100000, 103000));
    EXPECT_TRUE(posix::RatesAgree(100000, 97000));
    EXPECT_FALSE(posix::RatesAgree(100000, 103001));
    EXPECT_FALSE(posix::RatesAgree(100000, 96999));
    EXPECT_TRUE(posix::RatesAgree(4294967295u, 4294967295u));
}

// What the kernel's drivers of the USB-serial chips carry out, by the name sysfs gives them.
TEST(LineDriver, EachDriversFactsByItsNameAndTheKernelsRelease) {
    struct Case {
        const char* driver;
        unsigned major, minor;
        bool oneAndAHalf, rtsCts, xonXoff, chipRate;
    };
    const Case cases[] = {
        {"cdc_acm", 6, 1, false, true, false, false},
        {"cp210x", 6, 1, false, true, true, false},
        {"ch341-uart", 6, 1, false, false, false, true},
        {"ch341-uart", 5, 10, false, false, false, true},
        {"ch341-uart", 6, 2, false, true, false, true},  // a later driver may write its flow register
        {"pl2303", 6, 1, true, true, true, false},
        {"serial8250", 6, 1, true, true, true, false},
        {"", 6, 1, true, true, true, false},  // no driver shown: nothing refused on a guess
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.driver) + " " + std::to_string(c.major) + "." + std::to_string(c.minor));
        const kernel::DriverFacts facts = kernel::FactsOfDriver(c.driver, c.major, c.minor);
        EXPECT_EQ(facts.oneAndAHalfStopBits, c.oneAndAHalf);
        EXPECT_EQ(facts.rtsCts, c.rtsCts);
        EXPECT_EQ(facts.xonXoffOutput, c.xonXoff);
        EXPECT_EQ(facts.chipRate != nullptr, c.chipRate);
    }
}

TEST(LineDriver, TheRatesACh341RunsFromItsPrescalerAndDivisor) {
    struct Case {
        std::uint32_t asked, runs;
        bool taken;
    };
    const Case cases[] = {
        {115200, 115384, true},  // 12 MHz / 104
        {921600, 923076, true},  // 12 MHz / 13
        {3000000, 3000000, true},  {2000000, 2000000, true},
        {2500000, 2000000, false},  // 6 MHz / 2 or / 3: the nearer rounds to 2000000
        {4000000, 3000000, false},  // clamped to the top rate
        {1200, 1201, true},        {30, 45, false},  // clamped to the lowest, 46, which its slowest divisor makes 45
    };
    kernel::LineDriver ch341{kNoClock, false};
    ch341.chipRate = kernel::Ch341Rate;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(kernel::Ch341Rate(c.asked), c.runs);
        DCB dcb{};
        dcb.BaudRate = c.asked;
        dcb.ByteSize = 8;
        EXPECT_EQ(posix::DriverRuns(dcb, ch341, kLine), c.taken);
    }
}

// Flow control a driver does not carry out is refused when a block turns it on, and kept when
// the line holds it already (a program set it), so that an open marking only the rate opens.
TEST(LineDriver, FlowControlTheDriverDoesNotCarryOutIsRefusedOnlyWhenTurnedOn) {
    kernel::LineDriver ch341{kNoClock, false};
    ch341.rtsCts = false;
    ch341.xonXoffOutput = false;
    kernel::LineAttributes held{};
    held.cflag = CRTSCTS;
    held.iflag = IXON;
    DCB rtsCts{};
    rtsCts.BaudRate = 9600;
    rtsCts.ByteSize = 8;
    rtsCts.fOutxCtsFlow = 1;
    rtsCts.fRtsControl = RTS_CONTROL_HANDSHAKE;
    DCB xonXoff{};
    xonXoff.BaudRate = 9600;
    xonXoff.ByteSize = 8;
    xonXoff.fOutX = 1;
    DCB inputOnly = xonXoff;  // XOFF sent when the input fills: the tty layer's own
    inputOnly.fOutX = 0;
    inputOnly.fInX = 1;
    EXPECT_FALSE(posix::DriverRuns(rtsCts, ch341, kLine));
    EXPECT_FALSE(posix::DriverRuns(xonXoff, ch341, kLine));
    EXPECT_TRUE(posix::DriverRuns(inputOnly, ch341, kLine));
    EXPECT_TRUE(posix::DriverRuns(rtsCts, ch341, held));
    EXPECT_TRUE(posix::DriverRuns(xonXoff, ch341, held));
    EXPECT_TRUE(posix::DriverRuns(rtsCts, {kNoClock, true}, kLine));
    EXPECT_TRUE(posix::DriverRuns(xonXoff, {kNoClock, true}, kLine));
}

}  // namespace
