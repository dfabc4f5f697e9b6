/*
 * Pins the sentences shown when a port cannot be opened, when the library reports an error and
 * when settings are refused. Two tables of rows feed one parameterised test each, and the third
 * test calls its function directly with lists of growing length. Whole texts are compared, so a
 * word changed in the functions under test has to be changed here too. No port is opened: the
 * codes and the library's lines are plain inputs.
 */
#include "core/failure_words.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// One failed open and the sentence expected for it. `code` is empty where there is no system error
// code to explain. `refusal` matters only in the two rows with code 5 at the open step; the other
// rows pass InUse, and their words do not show it.
struct Words {
    OpenStep step;
    std::optional<std::uint32_t> code;
    AccessRefusal refusal;
    std::string_view text;
};

class FailedStepWords : public testing::TestWithParam<Words> {};

TEST_P(FailedStepWords, SaysWhatWentWrong) {
    OpenFailure failure;
    failure.step = GetParam().step;
    failure.code = GetParam().code;
    // None of the expected sentences contains this text, so letting the library's own line through
    // would fail the test.
    failure.line = "the line";
    EXPECT_EQ(OpenFailureWords("port 1 (/dev/ttyUSB0)", failure, GetParam().refusal), GetParam().text);
}

// The same code reads differently by step: 31 at the open gives "could not be opened: the device
// failed", while at SetState it follows the refusal in brackets. Code 87 at SetState adds no
// reason, and 4000, which has no words of its own, is given as a number.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailedStepWords,
    testing::Values(
        Words{OpenStep::Open, 5u, AccessRefusal::InUse, "port 1 (/dev/ttyUSB0) is in use by another program"},
        Words{OpenStep::Open, 5u, AccessRefusal::NoAccess,
              "you may not open port 1 (/dev/ttyUSB0): add yourself to the group that owns the device node, usually "
              "dialout, and log in again"},
        Words{OpenStep::Open, 2u, AccessRefusal::InUse,
              "port 1 (/dev/ttyUSB0) is gone: its device was unplugged or switched off"},
        Words{OpenStep::Open, 3u, AccessRefusal::InUse,
              "port 1 (/dev/ttyUSB0) is gone: its device was unplugged or switched off"},
        Words{OpenStep::Open, 31u, AccessRefusal::InUse,
              "port 1 (/dev/ttyUSB0) could not be opened: the device failed"},
        Words{OpenStep::Open, 1u, AccessRefusal::InUse,
              "port 1 (/dev/ttyUSB0) could not be opened: the device takes no serial requests"},
        Words{OpenStep::SetState, 87u, AccessRefusal::InUse, "port 1 (/dev/ttyUSB0) refused the settings asked for"},
        Words{OpenStep::SetState, 31u, AccessRefusal::InUse,
              "port 1 (/dev/ttyUSB0) refused the settings asked for (the device failed)"},
        Words{OpenStep::Queues, {}, AccessRefusal::InUse, "port 1 (/dev/ttyUSB0) refused its buffer sizes"},
        Words{OpenStep::ReadBack, 6u, AccessRefusal::InUse,
              "the settings of port 1 (/dev/ttyUSB0) could not be read back: the port was not open"},
        Words{OpenStep::Timeouts, 4000u, AccessRefusal::InUse,
              "port 1 (/dev/ttyUSB0) refused its time-outs: the system gave error 4000"},
        Words{OpenStep::Unknown,
              {},
              AccessRefusal::InUse,
              "opening port 1 (/dev/ttyUSB0) went wrong in a way qev-uart does not know (--verbose shows the "
              "library's lines)"}));

struct Message {
    std::string_view library;
    std::string_view words;
};

class LibraryMessages : public testing::TestWithParam<Message> {};

TEST_P(LibraryMessages, AreSaidInWordsOfNoSystem) {
    EXPECT_EQ(LibraryErrorWords(GetParam().library), GetParam().words);
}

// Codes are read from hexadecimal, so 0x1f gets the words that 31 gets above. 0x48f replaces the
// whole message for reads and writes alike, where 0x3e3, 0x6 and 0x1f keep the part that says
// which of the two failed. A line of unknown form is kept whole after "the library failed", even
// when its code has words.
INSTANTIATE_TEST_SUITE_P(
    Messages, LibraryMessages,
    testing::Values(
        Message{"GetOverlappedResult() for ReadFile() failed. (GetLastError() = 0x48f)", "the device was disconnected"},
        Message{"GetOverlappedResult() for WriteFile() failed. (GetLastError() = 0x48f)",
                "the device was disconnected"},
        Message{"GetOverlappedResult() for WriteFile() failed. (GetLastError() = 0x3e3)",
                "writing to the port failed: the port was closed meanwhile"},
        Message{"Failed to read from serial device. (GetLastError = 0x6)",
                "reading from the port failed: the port was not open"},
        Message{"Write to serial device failed. (GetLastError() = 0x1f)",
                "writing to the port failed: the device failed"},
        Message{"Failed to set console mode for stdout. GetLastError() = 0x6",
                "the library could not set up the terminal on standard output"},
        Message{"Text to send has an invalid length. (count = 2000, limit = 1023)",
                "the text to send has a length the library does not take"},
        Message{"Failed to get containerId. (cr = 0xd, DeviceInterface = /dev/ttyUSB0)",
                "the system could not tell whether /dev/ttyUSB0 is built in or plugged in: is a device being plugged "
                "in or out?"},
        Message{"Failed to get size of device interface list. (length = 0, cr = 0x13)",
                "the system's list of serial ports could not be read"},
        Message{"Something new. (GetLastError() = 0x1f)",
                "the library failed: Something new. (GetLastError() = 0x1f)"}));

// The names are joined by commas with "or" before the last, and an empty list gives no text at
// all, not a lone colon.
TEST(RefusedSettingsWords, NameEachSettingRefusedByItself) {
    EXPECT_EQ(RefusedSettingsWords({}), "");
    EXPECT_EQ(RefusedSettingsWords({"--data 7"}), ": it does not take --data 7");
    EXPECT_EQ(RefusedSettingsWords({"--data 7", "--parity even"}), ": it does not take --data 7 or --parity even");
    EXPECT_EQ(RefusedSettingsWords({"--baud 3", "--data 5", "--stop 1.5"}),
              ": it does not take --baud 3, --data 5 or --stop 1.5");
    // RTS refused where RTS/CTS may be what an earlier program left on.
    EXPECT_EQ(RefusedSettingsWords({"--rts on"}, true),
              ": it does not take --rts on (a port left with RTS/CTS on takes --rts only with --rtscts off)");
    // The hint in brackets needs both the flag and --rts on: it goes away when the flag is false,
    // and also for --rts handshake when the flag is true.
    EXPECT_EQ(RefusedSettingsWords({"--rts on"}, false), ": it does not take --rts on");
    EXPECT_EQ(RefusedSettingsWords({"--rts handshake"}, true), ": it does not take --rts handshake");
}

}  // namespace
}  // namespace host
