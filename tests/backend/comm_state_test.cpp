// The DCB <-> tty attribute mapping, from tables.
#include "platform/posix/serial/comm_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace {

using kernel::LineAttributes;

// A line as a tty driver might leave it: 9600 8N1, receiver on, ^Q/^S, with the cooked
// settings a binary port must not have.
LineAttributes CookedLine() {
    LineAttributes line{};
    // IXON is on here, so a mapping that only adds flags and never clears them fails the rows that
    // expect no flow control.
    line.iflag = ICRNL | IXON | BRKINT | ISTRIP | IMAXBEL;
    line.oflag = OPOST | ONLCR;
    // HUPCL is set and CLOCAL is not, which lets the BinaryLine test see the first one survive and
    // the second one being added.
    line.cflag = CS8 | CREAD | HUPCL;
    line.lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
    line.cc[VSTART] = 0x11;
    line.cc[VSTOP] = 0x13;
    line.cc[VMIN] = 1;
    line.inputSpeed = 9600;
    line.outputSpeed = 9600;
    return line;
}

// The starting point of the tables: it passes DcbIsValid as it stands, so a row's verdict comes
// from its own change. XonChar and XoffChar have to differ, because equal ones are refused.
DCB ValidDcb() {
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = 9600;
    dcb.fBinary = 1;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    return dcb;
}

// One change to a fresh ValidDcb and the complete set of watched flags it must lead to. Since the
// whole set is compared, a flag that is set by mistake fails the row just as a missing one does.
struct LineCase {
    const char* name;
    void (*change)(DCB&);
    std::uint32_t cflagSet;  // among CSIZE, PARENB, PARODD, CMSPAR, CSTOPB, CRTSCTS
    std::uint32_t iflagSet;  // among INPCK, IXON, IXOFF
};

// These masks split the control and input words in two: bits inside are compared with the table,
// bits outside with the line the mapping started from. A flag the mapping newly handles has to be
// added here, or the second comparison will fail.
constexpr std::uint32_t kCflagWatched = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
constexpr std::uint32_t kIflagWatched = INPCK | IXON | IXOFF;

// Parity and fParity are separate settings: the first decides the parity bit on the wire (PARENB,
// PARODD, CMSPAR), the second whether input is checked (INPCK). Mark and space are odd and even
// with CMSPAR added.
const LineCase kLineCases[] = {
    {"8N1", [](DCB&) {}, CS8, 0},
    {"5 data bits", [](DCB& d) { d.ByteSize = 5; }, CS5, 0},
    {"6 data bits", [](DCB& d) { d.ByteSize = 6; }, CS6, 0},
    {"7 data bits", [](DCB& d) { d.ByteSize = 7; }, CS7, 0},
    {"odd", [](DCB& d) { d.Parity = ODDPARITY; }, CS8 | PARENB | PARODD, 0},
    {"even", [](DCB& d) { d.Parity = EVENPARITY; }, CS8 | PARENB, 0},
    {"mark", [](DCB& d) { d.Parity = MARKPARITY; }, CS8 | PARENB | PARODD | CMSPAR, 0},
    {"space", [](DCB& d) { d.Parity = SPACEPARITY; }, CS8 | PARENB | CMSPAR, 0},
    {"parity checking", [](DCB& d) { d.fParity = 1; }, CS8, INPCK},
    {"2 stop bits", [](DCB& d) { d.StopBits = TWOSTOPBITS; }, CS8 | CSTOPB, 0},
    {"1.5 stop bits with 5 data bits",
     [](DCB& d) {
         // Both members change because 1.5 stop bits are valid with 5 data bits only. The line
         // uses CSTOPB for 1.5 and for 2 stop bits alike, so reading back has to tell them apart
         // by the character size.
         d.ByteSize = 5;
         d.StopBits = ONE5STOPBITS;
     },
     CS5 | CSTOPB, 0},
    {"CTS output flow", [](DCB& d) { d.fOutxCtsFlow = 1; }, CS8 | CRTSCTS, 0},
    {"RTS handshake", [](DCB& d) { d.fRtsControl = RTS_CONTROL_HANDSHAKE; }, CS8 | CRTSCTS, 0},
    {"XON/XOFF out", [](DCB& d) { d.fOutX = 1; }, CS8, IXON},
    {"XON/XOFF in", [](DCB& d) { d.fInX = 1; }, CS8, IXOFF},
};

TEST(CommStateMapping, EachDcbSettingLandsOnItsTermiosFlags) {
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.name);
        DCB dcb = ValidDcb();
        c.change(dcb);
        // An assertion that ends the test: the flags of a block that is not valid would say
        // nothing about the mapping.
        ASSERT_TRUE(posix::DcbIsValid(dcb));
        const LineAttributes cooked = CookedLine();
        // The cooked line is the base to change, not just a default, so settings without a DCB
        // member must come through from it.
        const LineAttributes line = posix::LineFromDcb(dcb, cooked);
        EXPECT_EQ(line.cflag & kCflagWatched, c.cflagSet);
        // The 8N1 row expects 0 although the cooked line has IXON: a clear fOutX must switch it
        // off.
        EXPECT_EQ(line.iflag & kIflagWatched, c.iflagSet);
        // Nothing else moves: what the DCB does not speak of stays as it was.
        EXPECT_EQ(line.cflag & ~kCflagWatched, cooked.cflag & ~kCflagWatched);
        // ICRNL, ISTRIP and the other cooked input flags are expected to survive here. Switching
        // them off is the work of BinaryLine.
        EXPECT_EQ(line.iflag & ~kIflagWatched, cooked.iflag & ~kIflagWatched);
        EXPECT_EQ(line.oflag, cooked.oflag);
        EXPECT_EQ(line.lflag, cooked.lflag);

        // And reading the line back gives the block's line settings again.
        const DCB back = posix::DcbFromLine(line, dcb);
        EXPECT_EQ(back.ByteSize, dcb.ByteSize);
        EXPECT_EQ(back.Parity, dcb.Parity);
        EXPECT_EQ(back.StopBits, dcb.StopBits);
        EXPECT_EQ(back.fParity, dcb.fParity);
        EXPECT_EQ(back.fOutX, dcb.fOutX);
        EXPECT_EQ(back.fInX, dcb.fInX);
        // CTS output flow alone and RTS handshake alone both become CRTSCTS, so the line cannot
        // say which was asked. The block passed as the second argument to DcbFromLine makes the
        // difference.
        EXPECT_EQ(back.fOutxCtsFlow, dcb.fOutxCtsFlow);
        EXPECT_EQ(back.fRtsControl, dcb.fRtsControl);
    }
}

// Speeds are plain numbers in LineAttributes, so a rate needs no matching constant.
TEST(CommStateMapping, RateAndFlowCharactersAreCarriedAsNumbers) {
    DCB dcb = ValidDcb();
    dcb.BaudRate = 250000;  // no Bxxx constant has it
    // Both characters differ from the 0x11 and 0x13 in CookedLine; a mapping that left the line's
    // own characters in place would be noticed.
    dcb.XonChar = 'A';
    dcb.XoffChar = 'B';
    const LineAttributes line = posix::LineFromDcb(dcb, CookedLine());
    EXPECT_EQ(line.outputSpeed, 250000u);
    EXPECT_EQ(line.inputSpeed, 250000u);
    EXPECT_EQ(line.cc[VSTART], 'A');
    EXPECT_EQ(line.cc[VSTOP], 'B');
    const DCB back = posix::DcbFromLine(line, dcb);
    EXPECT_EQ(back.BaudRate, 250000u);
    EXPECT_EQ(back.XonChar, 'A');
    EXPECT_EQ(back.XoffChar, 'B');
}

// Validity asks only whether the block makes sense in itself. Whether a tty can do what it says is
// a separate question, put to DcbCanBeCarriedOut further down.
TEST(CommStateMapping, TheUartsStopBitRulesAndRangesDecideValidity) {
    struct Case {
        const char* name;
        void (*change)(DCB&);
        bool valid;
    };
    // The rows sit on both sides of the limits: byte sizes 4 and 9 fall just outside 5 to 8, and
    // parity 4 is the last known value. DTR control 3 fits its two-bit field but names no mode,
    // while the same number is toggle for RTS.
    const Case cases[] = {
        {"as read", [](DCB&) {}, true},
        {"baud 0", [](DCB& d) { d.BaudRate = 0; }, false},
        {"baud 0xFFFFFFFF, left to the device", [](DCB& d) { d.BaudRate = 0xFFFFFFFFu; }, true},
        {"byte size 0", [](DCB& d) { d.ByteSize = 0; }, false},
        {"byte size 4", [](DCB& d) { d.ByteSize = 4; }, false},
        {"byte size 9", [](DCB& d) { d.ByteSize = 9; }, false},
        {"byte size 255", [](DCB& d) { d.ByteSize = 255; }, false},
        {"parity 4 (space)", [](DCB& d) { d.Parity = 4; }, true},
        {"parity 5", [](DCB& d) { d.Parity = 5; }, false},
        {"parity 255", [](DCB& d) { d.Parity = 255; }, false},
        {"stop bits 3", [](DCB& d) { d.StopBits = 3; }, false},
        {"stop bits 255", [](DCB& d) { d.StopBits = 255; }, false},
        {"1.5 stop bits with 8 data bits", [](DCB& d) { d.StopBits = ONE5STOPBITS; }, false},
        {"1.5 stop bits with 6 data bits",
         [](DCB& d) {
             // Together with the row for 8 data bits and the valid 5-bit row of kLineCases, this
             // ties 1.5 stop bits to 5 data bits.
             d.ByteSize = 6;
             d.StopBits = ONE5STOPBITS;
         },
         false},
        {"2 stop bits with 5 data bits",
         [](DCB& d) {
             // With 5 data bits a UART's longer stop setting means 1.5 bits, so 2 cannot be had.
             d.ByteSize = 5;
             d.StopBits = TWOSTOPBITS;
         },
         false},
        {"2 stop bits with 6 data bits",
         [](DCB& d) {
             // The smallest character size that goes with 2 stop bits.
             d.ByteSize = 6;
             d.StopBits = TWOSTOPBITS;
         },
         true},
        {"DTR control 3", [](DCB& d) { d.fDtrControl = 3; }, false},
        {"RTS toggle", [](DCB& d) { d.fRtsControl = RTS_CONTROL_TOGGLE; }, true},
        {"XON equal to XOFF", [](DCB& d) { d.XoffChar = d.XonChar; }, false},
        {"XON equal to XOFF with XON/XOFF on",
         [](DCB& d) {
             // Equal characters are refused in the row above even with flow control off; switching
             // it on must not change that.
             d.XoffChar = d.XonChar;
             d.fOutX = d.fInX = 1;
         },
         false},
        {"fBinary clear is ignored", [](DCB& d) { d.fBinary = 0; }, true},
        {"DCBlength 0 is ignored", [](DCB& d) { d.DCBlength = 0; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DCB dcb = ValidDcb();
        c.change(dcb);
        EXPECT_EQ(posix::DcbIsValid(dcb), c.valid);
    }
}

// A valid block may still be refused here. CTS output flow with RTS merely enabled passes
// DcbIsValid in the mapping test and fails in this one.
TEST(CommStateMapping, OnlyWhatATtyCanDoIsCarriedOut) {
    struct Case {
        const char* name;
        void (*change)(DCB&);
        bool carriedOut;
    };
    // CRTSCTS switches RTS and CTS flow control together, so asking for one of them without the
    // other cannot be met. DSR flow control, DSR sensitivity and a DTR handshake have no termios
    // flag in this mapping.
    const Case cases[] = {
        {"a plain line", [](DCB&) {}, true},
        {"DSR output flow", [](DCB& d) { d.fOutxDsrFlow = 1; }, false},
        {"DSR sensitivity", [](DCB& d) { d.fDsrSensitivity = 1; }, false},
        {"DTR handshake", [](DCB& d) { d.fDtrControl = DTR_CONTROL_HANDSHAKE; }, false},
        {"DTR off", [](DCB& d) { d.fDtrControl = DTR_CONTROL_DISABLE; }, true},
        {"CTS output flow without RTS handshake", [](DCB& d) { d.fOutxCtsFlow = 1; }, false},
        {"RTS handshake without CTS output flow", [](DCB& d) { d.fRtsControl = RTS_CONTROL_HANDSHAKE; }, false},
        {"CTS output flow with RTS toggle",
         [](DCB& d) {
             // CTS flow would need CRTSCTS, which also hands RTS to the handshake, so it does not
             // go together with toggling.
             d.fOutxCtsFlow = 1;
             d.fRtsControl = RTS_CONTROL_TOGGLE;
         },
         false},
        {"RTS/CTS both ways",
         [](DCB& d) {
             // The one combination in the table where CTS output flow is accepted.
             d.fOutxCtsFlow = 1;
             d.fRtsControl = RTS_CONTROL_HANDSHAKE;
         },
         true},
        {"RTS toggle (the device decides)", [](DCB& d) { d.fRtsControl = RTS_CONTROL_TOGGLE; }, true},
        {"RTS off", [](DCB& d) { d.fRtsControl = RTS_CONTROL_DISABLE; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DCB dcb = ValidDcb();
        c.change(dcb);
        EXPECT_EQ(posix::DcbCanBeCarriedOut(dcb), c.carriedOut);
    }
}

// Another program may leave the flow characters switched off (_POSIX_VDISABLE): they read as
// the Windows defaults, so that the block read is one SetCommState takes back.
TEST(CommStateMapping, ADisabledFlowCharacterReadsAsTheWindowsDefault) {
    // start and stop are the bytes in the line; xon and xoff are what the block must show for
    // them.
    struct Case {
        const char* name;
        std::uint8_t start, stop;
        char xon, xoff;
    };
    // The two characters are replaced independently: with VSTART disabled and VSTOP set to 'B',
    // the block reads 0x11 and 'B', so a character chosen by a program is not lost.
    const Case cases[] = {
        {"both disabled", _POSIX_VDISABLE, _POSIX_VDISABLE, 0x11, 0x13},
        {"XON disabled", _POSIX_VDISABLE, 'B', 0x11, 'B'},
        {"XOFF disabled", 'A', _POSIX_VDISABLE, 'A', 0x13},
        {"both set", 'A', 'B', 'A', 'B'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineAttributes line = CookedLine();
        line.cc[VSTART] = c.start;
        line.cc[VSTOP] = c.stop;
        DCB dcb = posix::DcbFromLine(line, ValidDcb());
        EXPECT_EQ(dcb.XonChar, c.xon);
        EXPECT_EQ(dcb.XoffChar, c.xoff);
        // Two disabled characters are the same byte, and DcbIsValid refuses an XON equal to XOFF.
        // The defaults 0x11 and 0x13 are what makes this block acceptable.
        EXPECT_TRUE(posix::DcbIsValid(dcb));
        // Written back with XON/XOFF on, the line gets characters that work.
        dcb.fOutX = dcb.fInX = 1;
        // The base is the line with the disabled characters, so the conversion has to overwrite
        // them and not merely leave them.
        const LineAttributes back = posix::LineFromDcb(dcb, line);
        EXPECT_EQ(back.cc[VSTART], static_cast<std::uint8_t>(c.xon));
        EXPECT_EQ(back.cc[VSTOP], static_cast<std::uint8_t>(c.xoff));
    }
}

TEST(CommStateMapping, ReadingBackFillsTheWholeBlockAndKeepsWhatTheLineLacks) {
    DCB kept{};
    // Fills the block with nonzero bytes, so that a member DcbFromLine forgets to set shows up. It
    // has to come before the assignments below, which it would otherwise wipe out.
    std::memset(&kept, 0xA5, sizeof kept);
    // From here on, members that the line cannot express get values easy to recognise later in the
    // result.
    kept.fOutxDsrFlow = 1;
    kept.fDsrSensitivity = 1;
    kept.fTXContinueOnXoff = 1;
    kept.fErrorChar = 1;
    kept.fNull = 1;
    kept.fAbortOnError = 1;
    kept.fDtrControl = DTR_CONTROL_HANDSHAKE;
    kept.fRtsControl = RTS_CONTROL_TOGGLE;
    // The fill leaves this bit set, since 0xA5 contains 0x04. It is cleared to agree with the
    // cooked line, which has no CRTSCTS.
    kept.fOutxCtsFlow = 0;
    kept.XonLim = 111;
    kept.XoffLim = 222;
    kept.ErrorChar = '?';
    kept.EofChar = 0x1A;
    kept.EvtChar = '\n';

    const DCB dcb = posix::DcbFromLine(CookedLine(), kept);
    // Set by DcbFromLine itself: the block passed in holds 0xA5A5A5A5 here.
    EXPECT_EQ(dcb.DCBlength, sizeof(DCB));
    EXPECT_EQ(dcb.BaudRate, 9600u);
    EXPECT_EQ(dcb.fBinary, 1u);
    EXPECT_EQ(dcb.fParity, 0u);
    EXPECT_EQ(dcb.fOutX, 1u);  // IXON in the cooked line
    EXPECT_EQ(dcb.fInX, 0u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
    EXPECT_EQ(dcb.XonChar, 0x11);
    EXPECT_EQ(dcb.XoffChar, 0x13);
    // Reserved members are zeroed, not carried over; the fill had left nonzero bytes in them.
    EXPECT_EQ(dcb.fDummy2, 0u);
    EXPECT_EQ(dcb.wReserved, 0);
    EXPECT_EQ(dcb.wReserved1, 0);
    // The remaining members have no counterpart in the line and must equal what the kept block
    // held, down to the limits and special characters.
    EXPECT_EQ(dcb.fOutxDsrFlow, 1u);
    EXPECT_EQ(dcb.fDsrSensitivity, 1u);
    EXPECT_EQ(dcb.fTXContinueOnXoff, 1u);
    EXPECT_EQ(dcb.fErrorChar, 1u);
    EXPECT_EQ(dcb.fNull, 1u);
    EXPECT_EQ(dcb.fAbortOnError, 1u);
    EXPECT_EQ(dcb.fDtrControl, DTR_CONTROL_HANDSHAKE);
    EXPECT_EQ(dcb.fRtsControl, RTS_CONTROL_TOGGLE);
    EXPECT_EQ(dcb.XonLim, 111);
    EXPECT_EQ(dcb.XoffLim, 222);
    EXPECT_EQ(dcb.ErrorChar, '?');
    EXPECT_EQ(dcb.EofChar, 0x1A);
    EXPECT_EQ(dcb.EvtChar, '\n');
}

TEST(CommStateMapping, BinaryLineSwitchesOffCookingAndKeepsTheDcbSettings) {
    LineAttributes cooked = CookedLine();
    // Settings a DCB does hold, switched on so that losing one of them in BinaryLine would show in
    // the comparison of the two blocks below.
    cooked.cflag |= PARENB | PARODD | CSTOPB | CRTSCTS;
    // A mix on purpose: INPCK and IXOFF belong to the DCB and must stay, while the other four
    // alter or drop received bytes and must go.
    cooked.iflag |= INPCK | IXOFF | IGNCR | INLCR | IGNPAR | PARMRK;
    cooked.lflag |= ECHONL | TOSTOP;
    // Neither value is the one expected afterwards. With 5 and 3 a read would wait for five bytes
    // or for a gap of 0.3 s after the first; with 1 and 0 it returns as soon as one byte is there.
    cooked.cc[VMIN] = 5;
    cooked.cc[VTIME] = 3;
    const LineAttributes line = posix::BinaryLine(cooked);

    EXPECT_EQ(line.lflag & (ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN | TOSTOP), 0u);
    EXPECT_EQ(line.oflag & OPOST, 0u);
    EXPECT_EQ(line.iflag & (ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | IMAXBEL | IGNPAR | PARMRK), 0u);
    // The cooked line lacks CLOCAL, so BinaryLine has to add it. With it the line ignores the
    // carrier signal.
    EXPECT_EQ(line.cflag & (CREAD | CLOCAL), static_cast<std::uint32_t>(CREAD | CLOCAL));
    EXPECT_EQ(line.cc[VMIN], 1);
    EXPECT_EQ(line.cc[VTIME], 0);
    // Everything a DCB reads is the same before and after.
    const DCB kept = posix::InitialKept(cooked, {false, false, false, false});
    const DCB before = posix::DcbFromLine(cooked, kept);
    const DCB after = posix::DcbFromLine(line, kept);
    // Both blocks were read with the same kept block, so their bytes can differ only through the
    // line. The comparison covers all members at once, the reserved ones too.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(DCB)), 0);
    // No DCB member stands for HUPCL, so the block comparison would not notice its loss.
    EXPECT_EQ(line.cflag & HUPCL, static_cast<std::uint32_t>(HUPCL));
}

// Covers the part of the first block that termios alone cannot give: the state of the modem lines
// and the RS-485 mode.
TEST(CommStateMapping, InitialHandshakeAndLinesComeFromTheDevice) {
    struct Case {
        const char* name;
        bool crtscts;
        // As the rows show, the four values are, in order: the lines could be read, DTR is up, RTS
        // is up, RS-485 mode is on.
        posix::ModemLines lines;
        DWORD cts, dtr, rts;
    };
    // A mode outranks the level of a line. RTS is down in the last two rows, yet they expect
    // handshake and toggle, not disabled. Levels count only if they could be read: all false gives
    // enabled, but a leading true with both lines down gives disabled.
    const Case cases[] = {
        {"no modem lines: both read as raised",
         false,
         {false, false, false, false},
         0,
         DTR_CONTROL_ENABLE,
         RTS_CONTROL_ENABLE},
        {"both lines up", false, {true, true, true, false}, 0, DTR_CONTROL_ENABLE, RTS_CONTROL_ENABLE},
        {"both lines down", false, {true, false, false, false}, 0, DTR_CONTROL_DISABLE, RTS_CONTROL_DISABLE},
        {"RTS/CTS handshake", true, {true, true, false, false}, 1, DTR_CONTROL_ENABLE, RTS_CONTROL_HANDSHAKE},
        {"RS-485 mode left on: RTS toggle",
         false,
         {true, true, false, true},
         0,
         DTR_CONTROL_ENABLE,
         RTS_CONTROL_TOGGLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineAttributes line = CookedLine();
        if (c.crtscts) line.cflag |= CRTSCTS;
        const DCB kept = posix::InitialKept(line, c.lines);
        EXPECT_EQ(kept.fOutxCtsFlow, c.cts);
        EXPECT_EQ(kept.fDtrControl, c.dtr);
        EXPECT_EQ(kept.fRtsControl, c.rts);
    }
}

// The opposite direction to InitialKept: from the control modes to what is to be done with each
// line.
TEST(CommStateMapping, ControlModesSetTheModemLines) {
    using posix::LineLevel;
    struct Case {
        DWORD dtrControl, rtsControl;
        LineLevel dtr, rts;
    };
    // A DTR handshake just raises the line, while an RTS handshake or toggle leaves RTS to the
    // driver, which moves it by itself; setting a level as well would interfere with that.
    const Case cases[] = {
        {DTR_CONTROL_DISABLE, RTS_CONTROL_DISABLE, LineLevel::Low, LineLevel::Low},
        {DTR_CONTROL_ENABLE, RTS_CONTROL_ENABLE, LineLevel::High, LineLevel::High},
        {DTR_CONTROL_HANDSHAKE, RTS_CONTROL_HANDSHAKE, LineLevel::High, LineLevel::LeftToDriver},
        {DTR_CONTROL_ENABLE, RTS_CONTROL_TOGGLE, LineLevel::High, LineLevel::LeftToDriver},
    };
    for (const Case& c : cases) {
        DCB dcb = ValidDcb();
        // The mask fits the 32-bit value to the two-bit field. Nothing is lost, as the modes run
        // from 0 to 3.
        dcb.fDtrControl = c.dtrControl & 3u;
        dcb.fRtsControl = c.rtsControl & 3u;
        const posix::ModemLineRequest r = posix::ModemLinesFromDcb(dcb);
        // The rows have no names, so a failure prints the mode in question.
        EXPECT_EQ(r.dtr, c.dtr) << c.dtrControl;
        EXPECT_EQ(r.rts, c.rts) << c.rtsControl;
    }
}

// A driver may accept a request and still set something else, so the line is read again and
// compared with what was asked.
TEST(CommStateMapping, TheDeviceMustHoldWhatWasAskedAndARateWithinThreePercent) {
    // asked and reported are output rates; change then alters the reported line only.
    struct Case {
        const char* name;
        std::uint32_t asked, reported;
        void (*change)(LineAttributes&);
        bool taken;
    };
    // Against 250000, a reported 256000 is 2.4% off and 243000 is 2.8% off, both taken; 230400 is
    // 7.8% off and refused. The rows with 0xFFFFFFFF sit at the top of the range, where working
    // out a percentage in 32 bits would wrap.
    const Case cases[] = {
        {"the same", 115200, 115200, [](LineAttributes&) {}, true},
        {"a divisor 2.4% off", 250000, 256000, [](LineAttributes&) {}, true},
        {"2.8% below", 250000, 243000, [](LineAttributes&) {}, true},
        {"8% off", 250000, 230400, [](LineAttributes&) {}, false},
        {"the old rate kept", 1000000, 9600, [](LineAttributes&) {}, false},
        {"the largest rate", 0xFFFFFFFFu, 0xFFFFFFFFu, [](LineAttributes&) {}, true},
        {"fell back to 38400", 0xFFFFFFFFu, 38400, [](LineAttributes&) {}, false},
        {"7 bits became 8", 9600, 9600,
         [](LineAttributes& l) { l.cflag = (l.cflag & ~static_cast<std::uint32_t>(CSIZE)) | CS8; }, false},
        {"parity dropped", 9600, 9600, [](LineAttributes& l) { l.cflag &= ~static_cast<std::uint32_t>(PARENB); },
         false},
        {"mark and space unsupported", 9600, 9600,
         [](LineAttributes& l) { l.cflag &= ~static_cast<std::uint32_t>(CMSPAR); }, false},
        {"no hardware handshake", 9600, 9600,
         [](LineAttributes& l) { l.cflag &= ~static_cast<std::uint32_t>(CRTSCTS); }, false},
        {"XOFF character changed", 9600, 9600, [](LineAttributes& l) { l.cc[VSTOP] = 0; }, false},
        {"input flow control dropped", 9600, 9600,
         [](LineAttributes& l) { l.iflag &= ~static_cast<std::uint32_t>(IXOFF); }, false},
        {"settings no DCB holds may differ", 9600, 9600,
         [](LineAttributes& l) {
             // Flips one control and one local flag that no DCB member stands for; a difference
             // there must not count as a refusal.
             l.cflag ^= HUPCL;
             l.lflag ^= ECHO;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LineAttributes asked = CookedLine();
        // Everything the rows take away must be on first, or clearing it would change nothing. The
        // size bits are cleared before CS7 is added, because CS8 combined with CS7 would still be
        // CS8.
        asked.cflag = (asked.cflag & ~static_cast<std::uint32_t>(CSIZE)) | CS7 | PARENB | PARODD | CMSPAR | CRTSCTS;
        asked.iflag |= IXOFF;
        // Only the output rate varies. The input rate stays 9600 in both lines, so it plays no
        // part in the result.
        asked.outputSpeed = c.asked;
        // Copied once the request is complete, so the two lines differ by the rate and the row's
        // change and by nothing else.
        LineAttributes reported = asked;
        reported.outputSpeed = c.reported;
        c.change(reported);
        EXPECT_EQ(posix::LineTaken(asked, reported), c.taken);
    }
}

}  // namespace

namespace {

// The line every tty driver starts from (the kernel's cooked defaults); the control word is
// the driver's own.
LineAttributes KernelLine(std::uint32_t cflag) {
    // Flags not named below stay zero. That matters, because one extra flag is enough for
    // OpeningLine to take the line as set up by a program.
    LineAttributes line{};
    line.iflag = ICRNL | IXON;
    line.oflag = OPOST | ONLCR;
    line.cflag = cflag;
    line.lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
    line.cc[VSTART] = 0x11;
    line.cc[VSTOP] = 0x13;
    line.inputSpeed = 9600;
    line.outputSpeed = 9600;
    return line;
}

}  // namespace

// The kernel's defaults include IXON, so on an untouched line it is nobody's choice and would
// swallow 0x11 and 0x13 in binary data. Once the line differs from those defaults, the flow
// control is taken as wanted and stays. The two default rows have different control words, so
// cflag does not decide.
TEST(CommStateMapping, XonXoffOfALineAsTheKernelMadeItIsSwitchedOffAtOpenAndAProgramsIsKept) {
    struct Case {
        const char* name;
        LineAttributes device;
        // Speaks for both directions: if false, IXON and IXOFF must both be off.
        bool xonKept;
    };
    // Without local and output processing this no longer looks like the kernel's line, so both
    // flow flags must be kept.
    LineAttributes raw = KernelLine(CS8 | CREAD);
    raw.lflag = 0;
    raw.oflag = 0;
    raw.iflag = IXON | IXOFF;
    // Two input flags more than the defaults are enough to show that a program was here, even
    // though the line is still cooked.
    LineAttributes sane = KernelLine(CS8 | CREAD | HUPCL);
    sane.iflag |= BRKINT | IMAXBEL;
    // IXOFF is not among the defaults, so finding it is itself a sign of a choice.
    LineAttributes cookedWithIxoff = KernelLine(CS8 | CREAD);
    cookedWithIxoff.iflag |= IXOFF;
    const Case cases[] = {
        {"the serial core's, usb-serial's and cdc_acm's defaults", KernelLine(CS8 | CREAD | HUPCL | CLOCAL), false},
        {"a pseudo-terminal's defaults", KernelLine(CS8 | CREAD), false},
        {"made raw with XON/XOFF on by a program", raw, true},
        {"stty sane", sane, true},
        {"IXOFF added to the defaults", cookedWithIxoff, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LineAttributes line = posix::OpeningLine(c.device);
        EXPECT_EQ((line.iflag & IXON) != 0, c.xonKept);
        // The bitwise and binds tighter than the conditional: a kept line must show the device's
        // own IXOFF, on or off, and any other line none.
        EXPECT_EQ(line.iflag & IXOFF, c.xonKept ? c.device.iflag & IXOFF : 0u);
        // Binary either way, and nothing else a DCB reads is changed.
        const LineAttributes binary = posix::BinaryLine(c.device);
        // BinaryLine serves as the reference: in the words compared here, the opening line may
        // differ from it in IXON and IXOFF only.
        EXPECT_EQ(line.lflag, binary.lflag);
        EXPECT_EQ(line.cflag, binary.cflag);
        EXPECT_EQ(line.iflag & ~static_cast<std::uint32_t>(IXON | IXOFF),
                  binary.iflag & ~static_cast<std::uint32_t>(IXON | IXOFF));
    }
}
