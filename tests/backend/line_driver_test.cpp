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
    // Three percent of 100000 is 3000: both limits are included, and one baud beyond either is
    // refused.
    EXPECT_TRUE(posix::RatesAgree(100000, 103000));
    EXPECT_TRUE(posix::RatesAgree(100000, 97000));
    EXPECT_FALSE(posix::RatesAgree(100000, 103001));
    EXPECT_FALSE(posix::RatesAgree(100000, 96999));
    // Scaling the largest 32-bit rate would overflow 32-bit arithmetic, yet equal rates must still
    // agree.
    EXPECT_TRUE(posix::RatesAgree(4294967295u, 4294967295u));
}

// What the kernel's drivers of the USB-serial chips carry out, by the name sysfs gives them.
TEST(LineDriver, EachDriversFactsByItsNameTheKernelsReleaseAndTheDevice) {
    using kernel::XonXoffOutput;
    constexpr kernel::UsbDevice kHighSpeed{0, 64};
    struct Case {
        const char* driver;
        unsigned major, minor;
        kernel::UsbDevice device;
        bool oneAndAHalf, rtsCts;
        XonXoffOutput xonXoff;
        bool chipRate;
    };
    const Case cases[] = {
        {"cdc_acm", 6, 1, {2, 64}, false, true, XonXoffOutput::Never, false},
        {"cp210x", 6, 1, kHighSpeed, false, true, XonXoffOutput::Always, false},
        {"ch341-uart", 5, 10, kHighSpeed, false, false, XonXoffOutput::Never, true},
        {"ch341-uart", 6, 1, kHighSpeed, false, false, XonXoffOutput::Never, true},
        {"ch341-uart", 6, 13, kHighSpeed, false, false, XonXoffOutput::Never, true},
        {"ch341-uart", 6, 14, kHighSpeed, false, true, XonXoffOutput::Never, true},  // writes its flow register
        {"ch341-uart", 7, 0, kHighSpeed, false, true, XonXoffOutput::Never, true},
        {"pl2303", 6, 1, kHighSpeed, true, true, XonXoffOutput::Dc1Dc3WithoutRtsCts, false},  // TA, G, HX...
        {"pl2303", 6, 1, {0, 0}, true, true, XonXoffOutput::Dc1Dc3WithoutRtsCts, false},  // no descriptor shown
        {"pl2303", 6, 1, {2, 64}, true, true, XonXoffOutput::Never, false},  // an H of class 2
        {"pl2303", 6, 1, {0, 8}, true, true, XonXoffOutput::Never, false},  // an H on an 8-byte ep0
        {"ftdi_sio", 6, 1, kHighSpeed, false, true, XonXoffOutput::WithoutRtsCts, false},
        {"serial8250", 6, 1, {0, 0}, true, true, XonXoffOutput::Always, false},
        {"", 6, 1, {0, 0}, true, true, XonXoffOutput::Always, false},  // no driver shown: nothing refused on a guess
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.driver) + " " + std::to_string(c.major) + "." + std::to_string(c.minor) + " ep0 " +
                     std::to_string(c.device.maxPacketSize0));
        const kernel::DriverFacts facts = kernel::FactsOfDriver(c.driver, c.major, c.minor, c.device);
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
    ch341.xonXoffOutput = kernel::XonXoffOutput::Never;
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

// A chip whose driver switches its XON/XOFF on only under some settings (pl2303: DC1/DC3 and
// no CRTSCTS; ftdi_sio: no CRTSCTS): a block asking it otherwise is refused, unless the line
// holds XON/XOFF already in a form the driver does not carry out either.
TEST(LineDriver, XonXoffOutputOnlyWhereTheDriverSwitchesTheChipsOn) {
    using kernel::XonXoffOutput;
    struct Flow {
        bool ixon, rtsCts;
        std::uint8_t xon, xoff;
    };
    constexpr Flow kNone{false, false, 0x11, 0x13};
    constexpr Flow kDc1Dc3{true, false, 0x11, 0x13};
    constexpr Flow kOther{true, false, 0x01, 0x02};
    constexpr Flow kSwapped{true, false, 0x13, 0x11};
    constexpr Flow kWithRtsCts{true, true, 0x11, 0x13};
    constexpr Flow kOtherWithRtsCts{true, true, 0x01, 0x02};
    struct Case {
        const char* name;
        XonXoffOutput how;
        Flow line, asked;
        bool taken;
    };
    const Case cases[] = {
        {"pl2303, DC1/DC3", XonXoffOutput::Dc1Dc3WithoutRtsCts, kNone, kDc1Dc3, true},
        {"pl2303, ^A/^B", XonXoffOutput::Dc1Dc3WithoutRtsCts, kNone, kOther, false},
        {"pl2303, DC3/DC1", XonXoffOutput::Dc1Dc3WithoutRtsCts, kNone, kSwapped, false},
        {"pl2303, with RTS/CTS", XonXoffOutput::Dc1Dc3WithoutRtsCts, kNone, kWithRtsCts, false},
        {"pl2303, RTS/CTS added to a line's DC1/DC3", XonXoffOutput::Dc1Dc3WithoutRtsCts, kDc1Dc3, kWithRtsCts, false},
        {"pl2303, ^A/^B on a line's DC1/DC3", XonXoffOutput::Dc1Dc3WithoutRtsCts, kDc1Dc3, kOther, false},
        {"pl2303, the line's ^A/^B kept", XonXoffOutput::Dc1Dc3WithoutRtsCts, kOther, kOther, true},
        {"pl2303, the line's IXON with RTS/CTS kept", XonXoffOutput::Dc1Dc3WithoutRtsCts, kWithRtsCts, kWithRtsCts,
         true},
        {"pl2303, the line's ^A/^B, now with RTS/CTS", XonXoffOutput::Dc1Dc3WithoutRtsCts, kOther, kOtherWithRtsCts,
         true},
        {"pl2303, DC1/DC3 again after the line's ^A/^B", XonXoffOutput::Dc1Dc3WithoutRtsCts, kOther, kDc1Dc3, true},
        {"ftdi_sio, ^A/^B", XonXoffOutput::WithoutRtsCts, kNone, kOther, true},
        {"ftdi_sio, with RTS/CTS", XonXoffOutput::WithoutRtsCts, kNone, kOtherWithRtsCts, false},
        {"ftdi_sio, the line's IXON with RTS/CTS kept", XonXoffOutput::WithoutRtsCts, kWithRtsCts, kWithRtsCts, true},
        {"cp210x, ^A/^B with RTS/CTS", XonXoffOutput::Always, kNone, kOtherWithRtsCts, true},
        {"a PL2303H, DC1/DC3", XonXoffOutput::Never, kNone, kDc1Dc3, false},
        {"a PL2303H, the line's IXON kept", XonXoffOutput::Never, kOther, kDc1Dc3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kernel::LineDriver driver{kNoClock, true};
        driver.xonXoffOutput = c.how;
        kernel::LineAttributes line{};
        line.iflag = c.line.ixon ? IXON : 0;
        line.cflag = c.line.rtsCts ? CRTSCTS : 0;
        line.cc[VSTART] = c.line.xon;
        line.cc[VSTOP] = c.line.xoff;
        DCB dcb{};
        dcb.BaudRate = 9600;
        dcb.ByteSize = 8;
        dcb.fOutX = c.asked.ixon;
        dcb.fOutxCtsFlow = c.asked.rtsCts;
        dcb.fRtsControl = c.asked.rtsCts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
        dcb.XonChar = static_cast<char>(c.asked.xon);
        dcb.XoffChar = static_cast<char>(c.asked.xoff);
        EXPECT_EQ(posix::DriverRuns(dcb, driver, line), c.taken);
    }
}

}  // namespace
