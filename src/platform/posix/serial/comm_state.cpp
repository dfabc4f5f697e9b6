#include "platform/posix/serial/comm_state.h"

#include "platform/posix/kernel/kernel.h"
#include "platform/posix/serial/line_driver.h"

#include <termios.h>
#include <unistd.h>

namespace posix {
namespace {

constexpr std::uint32_t Bits(tcflag_t flags) { return static_cast<std::uint32_t>(flags); }

// What the line holds of a DCB.
constexpr std::uint32_t kLineFlags = Bits(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
// Used for comparison in LineTaken; LineFromDcb sets these three one by one.
constexpr std::uint32_t kInputFlags = Bits(INPCK | IXON | IXOFF);

std::uint32_t SizeBits(BYTE byteSize) {
    switch (byteSize) {
        case 5: return Bits(CS5);
        case 6: return Bits(CS6);
        case 7: return Bits(CS7);
        default: return Bits(CS8);
    }
}

BYTE ByteSizeOf(std::uint32_t cflag) {
    // CSIZE is a field of several bits, so the masked value is compared whole rather than tested
    // bit by bit.
    switch (cflag & Bits(CSIZE)) {
        case Bits(CS5): return 5;
        case Bits(CS6): return 6;
        case Bits(CS7): return 7;
        default: return 8;
    }
}

std::uint32_t ParityBits(BYTE parity) {
    switch (parity) {
        case ODDPARITY: return Bits(PARENB | PARODD);
        case EVENPARITY: return Bits(PARENB);
        // With CMSPAR the parity bit is constant: PARODD makes it 1 (mark), else 0 (space).
        case MARKPARITY: return Bits(PARENB | CMSPAR | PARODD);
        case SPACEPARITY: return Bits(PARENB | CMSPAR);
        default: return 0;
    }
}

BYTE ParityOf(std::uint32_t cflag) {
    // PARENB is tested first because the other parity bits mean nothing without it.
    if (!(cflag & Bits(PARENB))) return NOPARITY;
    const bool odd = cflag & Bits(PARODD);
    if (cflag & Bits(CMSPAR)) return odd ? MARKPARITY : SPACEPARITY;
    return odd ? ODDPARITY : EVENPARITY;
}

void SetFlag(std::uint32_t& word, tcflag_t flag, bool on) {
    if (on) word |= Bits(flag);
    else word &= ~Bits(flag);
}

bool Has(std::uint32_t word, tcflag_t flag) { return (word & Bits(flag)) != 0; }

// The characters a Windows driver starts with, and never hands out as equal.
constexpr char kWindowsXon = 0x11;
constexpr char kWindowsXoff = 0x13;

// A flow character the line has switched off (a program killed may leave every one so) reads
// as the Windows default for it: read as 0, both would be equal, and the block that Open
// writes back would be refused, whatever the host marked.
char FlowCharOf(std::uint8_t c, char windowsDefault) {
    return c == static_cast<std::uint8_t>(_POSIX_VDISABLE) ? windowsDefault : static_cast<char>(c);
}

}  // namespace

bool DcbIsValid(const DCB& dcb) {
    // In termios a rate of zero asks for a hang-up, not a speed.
    if (dcb.BaudRate == 0) return false;
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8) return false;
    // Parity values run without gaps from NOPARITY, 0, to SPACEPARITY, 4, so one upper bound is
    // enough.
    if (dcb.Parity > SPACEPARITY) return false;
    if (dcb.StopBits > TWOSTOPBITS) return false;
    // A UART sends 1.5 stop bits only with 5 data bits, where it cannot send 2.
    if (dcb.StopBits == ONE5STOPBITS && dcb.ByteSize != 5) return false;
    if (dcb.StopBits == TWOSTOPBITS && dcb.ByteSize == 5) return false;
    if (dcb.fDtrControl > DTR_CONTROL_HANDSHAKE) return false;
    // With equal characters a receiver could not tell stop from start.
    return dcb.XonChar != dcb.XoffChar;
}

// Refuses settings that are valid but have no termios counterpart, such as DSR handshakes. CRTSCTS
// switches both directions together, so CTS flow and the RTS handshake must be both on or both
// off: CTS flow with RTS_CONTROL_ENABLE is refused.
bool DcbCanBeCarriedOut(const DCB& dcb) {
    if (dcb.fOutxDsrFlow || dcb.fDsrSensitivity || dcb.fDtrControl == DTR_CONTROL_HANDSHAKE) return false;
    return (dcb.fOutxCtsFlow != 0) == (dcb.fRtsControl == RTS_CONTROL_HANDSHAKE);
}

kernel::LineAttributes LineFromDcb(const DCB& dcb, const kernel::LineAttributes& current) {
    kernel::LineAttributes line = current;
    line.cflag &= ~kLineFlags;
    line.cflag |= SizeBits(dcb.ByteSize) | ParityBits(dcb.Parity);
    // The UART sends 1.5 stop bits where 2 are asked for with 5 data bits.
    SetFlag(line.cflag, CSTOPB, dcb.StopBits != ONESTOPBIT);
    SetFlag(line.cflag, CRTSCTS, dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE);
    SetFlag(line.iflag, INPCK, dcb.fParity);
    SetFlag(line.iflag, IXON, dcb.fOutX);
    SetFlag(line.iflag, IXOFF, dcb.fInX);
    line.cc[VSTART] = static_cast<std::uint8_t>(dcb.XonChar);
    line.cc[VSTOP] = static_cast<std::uint8_t>(dcb.XoffChar);
    line.inputSpeed = dcb.BaudRate;
    line.outputSpeed = dcb.BaudRate;
    return line;
}

DCB DcbFromLine(const kernel::LineAttributes& line, const DCB& kept) {
    DCB dcb = kept;
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = line.outputSpeed;
    dcb.fBinary = 1;
    dcb.fParity = Has(line.iflag, INPCK);
    dcb.fOutX = Has(line.iflag, IXON);
    dcb.fInX = Has(line.iflag, IXOFF);
    dcb.fDummy2 = 0;
    dcb.wReserved = 0;
    dcb.ByteSize = ByteSizeOf(line.cflag);
    dcb.Parity = ParityOf(line.cflag);
    if (!Has(line.cflag, CSTOPB)) dcb.StopBits = ONESTOPBIT;
    else dcb.StopBits = dcb.ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS;
    dcb.XonChar = FlowCharOf(line.cc[VSTART], kWindowsXon);
    dcb.XoffChar = FlowCharOf(line.cc[VSTOP], kWindowsXoff);
    dcb.wReserved1 = 0;
    return dcb;
}

DCB InitialKept(const kernel::LineAttributes& device, const ModemLines& lines) {
    DCB kept{};
    const bool handshake = Has(device.cflag, CRTSCTS);
    kept.fOutxCtsFlow = handshake;
    if (handshake) kept.fRtsControl = RTS_CONTROL_HANDSHAKE;
    else if (lines.rtsToggle) kept.fRtsControl = RTS_CONTROL_TOGGLE;
    else kept.fRtsControl = !lines.present || lines.rts ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    kept.fDtrControl = !lines.present || lines.dtr ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    return kept;
}

ModemLineRequest ModemLinesFromDcb(const DCB& dcb) {
    ModemLineRequest request{};
    // Only DTR_CONTROL_DISABLE lowers the line; a DTR handshake would count as high here, but
    // DcbCanBeCarriedOut refuses it.
    request.dtr = dcb.fDtrControl == DTR_CONTROL_DISABLE ? LineLevel::Low : LineLevel::High;
    switch (dcb.fRtsControl) {
        case RTS_CONTROL_ENABLE: request.rts = LineLevel::High; break;
        // The handshake (CRTSCTS) and the toggle (RS-485 mode) are the driver's to drive.
        case RTS_CONTROL_HANDSHAKE:
        case RTS_CONTROL_TOGGLE: request.rts = LineLevel::LeftToDriver; break;
        default: request.rts = LineLevel::Low; break;
    }
    return request;
}

kernel::LineAttributes BinaryLine(const kernel::LineAttributes& device) {
    kernel::LineAttributes line = device;
    line.iflag &=
        ~Bits(IGNBRK | BRKINT | IGNPAR | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXANY | IMAXBEL | IUTF8);
    line.oflag &= ~Bits(OPOST);
    line.lflag &= ~Bits(ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL | ECHOPRT | ECHOKE | IEXTEN | TOSTOP);
    // Windows has no carrier-detect setting and never lets that line end the connection.
    line.cflag |= Bits(CREAD | CLOCAL);
    // Readable as soon as one byte is there; the time-outs are the port's own.
    line.cc[VMIN] = 1;
    line.cc[VTIME] = 0;
    return line;
}

kernel::LineAttributes OpeningLine(const kernel::LineAttributes& device) {
    kernel::LineAttributes line = BinaryLine(device);
    if (kernel::MadeByKernel(device)) line.iflag &= ~Bits(IXON | IXOFF | IXANY);
    return line;
}

bool LineTaken(const kernel::LineAttributes& asked, const kernel::LineAttributes& reported) {
    return RatesAgree(asked.outputSpeed, reported.outputSpeed) &&
           (asked.cflag & kLineFlags) == (reported.cflag & kLineFlags) &&
           (asked.iflag & kInputFlags) == (reported.iflag & kInputFlags) && asked.cc[VSTART] == reported.cc[VSTART] &&
           asked.cc[VSTOP] == reported.cc[VSTOP];
}

}  // namespace posix
