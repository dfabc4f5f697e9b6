// Pure translation between a DCB and a tty's attributes. The line holds baud, byte size,
// parity, stop bits, parity checking, XON/XOFF and their characters and RTS/CTS; everything
// else a DCB says is kept beside the line in a DCB of the port's own and read back from it.
#pragma once

#include "platform/posix/kernel/kernel.h"
#include "platform/types.h"

namespace posix {

// Whether a block asks only for what a UART can do and the Windows driver accepts.
bool DcbIsValid(const DCB& dcb);

// Whether Linux can carry out what a valid block asks beyond the line's own settings. A tty
// has no DTR handshake and no DSR output flow or DSR sensitivity, and its one flag for
// hardware flow, CRTSCTS, is RTS handshake and CTS output flow at once, so a block that asks
// for one of the two without the other cannot be carried out either. RTS toggle is the
// driver's RS-485 mode, which only the device can say it has.
bool DcbCanBeCarriedOut(const DCB& dcb);

// The attributes that carry out a valid block, from the device's current ones.
kernel::LineAttributes LineFromDcb(const DCB& dcb, const kernel::LineAttributes& current);

// The block that describes the line, with every member the line does not hold taken from
// `kept`. Linux has one flag for RTS/CTS in both directions, so fOutxCtsFlow and an RTS
// handshake come from `kept` as well; they are what set the flag. A flow character the line
// has switched off (_POSIX_VDISABLE) reads as the Windows default for it, 0x11 or 0x13.
DCB DcbFromLine(const kernel::LineAttributes& line, const DCB& kept);

// What the port keeps before any block was set: the device's handshake and modem lines
// (when it has them; a device without them reads as both lines raised), zero elsewhere.
struct ModemLines {
    bool present;
    bool dtr;
    bool rts;
    bool rtsToggle;  // the driver's RS-485 mode raises RTS while it sends
};
DCB InitialKept(const kernel::LineAttributes& device, const ModemLines& lines);

// What a block asks of the DTR and RTS lines.
enum class LineLevel { Low, High, LeftToDriver };
struct ModemLineRequest {
    LineLevel dtr;
    LineLevel rts;
};
ModemLineRequest ModemLinesFromDcb(const DCB& dcb);

// The device's attributes with everything switched off that a DCB has no word for (line
// editing, echo, signals, CR/LF translation, output processing), so bytes pass unchanged;
// what a DCB describes stays as the device has it.
kernel::LineAttributes BinaryLine(const kernel::LineAttributes& device);

// What an open makes of the device's line: binary, and with XON/XOFF off where the line is
// still as the kernel made it (MadeByKernel): that flow control is no program's setting, and
// a port no program has configured has none on Windows. Every setting a program made is kept.
kernel::LineAttributes OpeningLine(const kernel::LineAttributes& device);

// Whether the device took what it was asked for. A tty driver quietly drops what its device
// cannot do (a pseudo-terminal keeps only 8 data bits without parity, many UARTs have no
// mark or space parity) and picks the nearest rate its divisor makes: the DCB settings must
// read back as asked, the rate within 3%.
bool LineTaken(const kernel::LineAttributes& asked, const kernel::LineAttributes& reported);

}  // namespace posix
