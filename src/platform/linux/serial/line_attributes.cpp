// The only file that speaks the kernel's termios2: its header cannot live beside <termios.h>.
#include "platform/posix/kernel/kernel.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstdint>
#include <cstring>

namespace kernel {

static_assert(NCCS == kLineControlChars, "the kernel's control characters fit LineAttributes");

namespace {

struct Rate {
    std::uint32_t speed;
    tcflag_t code;
};

constexpr Rate kStandardRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// A rate with a Bxxx constant is written as that constant, so that programs that know only
// those (through cfgetospeed) still read it; any other as a number.
tcflag_t SpeedCode(std::uint32_t speed) {
    for (const Rate& r : kStandardRates) {
        if (r.speed == speed) return r.code;
    }
    return BOTHER;
}

}  // namespace

bool ReadLineAttributes(int fd, LineAttributes& attributes) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0) return false;
    attributes.iflag = t.c_iflag;
    attributes.oflag = t.c_oflag;
    attributes.cflag = t.c_cflag;
    attributes.lflag = t.c_lflag;
    attributes.discipline = t.c_line;
    std::memcpy(attributes.cc, t.c_cc, sizeof attributes.cc);
    attributes.inputSpeed = t.c_ispeed;
    attributes.outputSpeed = t.c_ospeed;
    return true;
}

bool WriteLineAttributes(int fd, const LineAttributes& attributes) {
    termios2 t{};
    t.c_iflag = attributes.iflag;
    t.c_oflag = attributes.oflag;
    constexpr tcflag_t kSpeedBits = CBAUD | (CBAUD << IBSHIFT);
    t.c_cflag = (attributes.cflag & ~kSpeedBits) | SpeedCode(attributes.outputSpeed);
    // No input code means the output rate for input as well.
    if (attributes.inputSpeed != attributes.outputSpeed) t.c_cflag |= SpeedCode(attributes.inputSpeed) << IBSHIFT;
    t.c_lflag = attributes.lflag;
    t.c_line = attributes.discipline;
    std::memcpy(t.c_cc, attributes.cc, sizeof t.c_cc);
    t.c_ispeed = attributes.inputSpeed;
    t.c_ospeed = attributes.outputSpeed;
    return ::ioctl(fd, TCSETS2, &t) == 0;
}

}  // namespace kernel
