// Each setting given lands in its own member of the record and sets exactly its mask bits;
// with --keep nothing not given is marked or filled in, without it the known defaults are.
#include "core/line_settings.h"
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {
namespace {

using Args = std::vector<std::string_view>;

// The record before any setting is applied: all zero except the DCB's own length. Both record
// tests build their expectation on it, so a member that a case does not fill in is expected to be
// zero.
QEV_UART_PARAMS BaseRecord() {
    QEV_UART_PARAMS p{};
    p.Dcb.DCBlength = sizeof(DCB);
    return p;
}

// One set of options and the record it must give. The mask is kept apart from `fill` because a
// setting can be given and still leave its member at zero: --dtr off fills in nothing, and only
// its mask bit tells it from a DTR that was not mentioned.
struct SettingsCase {
    Args settings;
    std::uint32_t mask;
    std::function<void(DCB&)> fill;  // the members the settings fill in, on top of BaseRecord
};

class GoodLineSettings : public testing::TestWithParam<SettingsCase> {};

TEST_P(GoodLineSettings, FillsTheRecordAndMarksOnlyWhatWasGiven) {
    const SettingsCase& c = GetParam();
    // --keep holds the defaults back, so the record shows just what the case's own settings did.
    // Without it the first case, with no settings, could not expect a mask of 0.
    Args args = {"term", "1", "--keep"};
    args.insert(args.end(), c.settings.begin(), c.settings.end());
    const ParseResult parsed = ParseCommandLine(args);
    // The check must stop the test here, since the lines below read through parsed.command.
    ASSERT_TRUE(parsed.command) << parsed.error;

    QEV_UART_PARAMS expected = BaseRecord();
    expected.ParamMask = c.mask;
    c.fill(expected.Dcb);
    const QEV_UART_PARAMS& actual = parsed.command->params;
    // The byte comparison covers the mask too; comparing it first shows a wrong mask by its value.
    EXPECT_EQ(actual.ParamMask, c.mask);
    // Comparing all bytes also catches a setting that lands in a member nobody asked about. It
    // works because the expected record starts zeroed, so any byte not filled in has to be zero in
    // the parsed one as well.
    EXPECT_EQ(0, std::memcmp(&actual, &expected, sizeof expected)) << "the record differs beyond the mask";
}

// Short names for the mask bits used in many cases below. Flow control by RTS/CTS takes two of
// them, kCts and kRts, because --rtscts also decides the RTS control value.
constexpr std::uint32_t kBaud = QEV_UART_PARAMS::BaudSet;
constexpr std::uint32_t kParity = QEV_UART_PARAMS::ParitySet;
constexpr std::uint32_t kCts = QEV_UART_PARAMS::CtsFlowSet;
constexpr std::uint32_t kRts = QEV_UART_PARAMS::RtsControlSet;

// A repeated option takes its last value: 9600 and then 19200 gives 19200. The baud rate may be as
// large as 4294967295, the most that 32 bits hold. Many of the zero values, such as --parity none,
// --stop 1 and --rts off, differ from "not given" only by their mask bit.
INSTANTIATE_TEST_SUITE_P(
    Settings, GoodLineSettings,
    testing::Values(
        SettingsCase{{}, 0, [](DCB&) {}},
        SettingsCase{{"--baud", "115200"}, kBaud, [](DCB& d) { d.BaudRate = 115200; }},
        SettingsCase{{"--baud=4294967295"}, kBaud, [](DCB& d) { d.BaudRate = 4294967295u; }},
        SettingsCase{{"--baud", "9600", "--baud", "19200"}, kBaud, [](DCB& d) { d.BaudRate = 19200; }},
        SettingsCase{{"--data", "5"}, QEV_UART_PARAMS::ByteSizeSet, [](DCB& d) { d.ByteSize = 5; }},
        SettingsCase{{"--data", "8"}, QEV_UART_PARAMS::ByteSizeSet, [](DCB& d) { d.ByteSize = 8; }},
        // The parity scheme and its checking flag travel together.
        SettingsCase{{"--parity", "none"}, kParity, [](DCB& d) { d.Parity = 0; }},
        SettingsCase{{"--parity", "odd"},
                     kParity,
                     [](DCB& d) {
                         // The odd, even, mark and space schemes are 1 to 4 and turn checking on
                         // with fParity; none is 0 and leaves the flag at 0.
                         d.Parity = 1;
                         d.fParity = 1;
                     }},
        SettingsCase{{"--parity", "even"},
                     kParity,
                     [](DCB& d) {
                         d.Parity = 2;
                         d.fParity = 1;
                     }},
        SettingsCase{{"--parity", "mark"},
                     kParity,
                     [](DCB& d) {
                         d.Parity = 3;
                         d.fParity = 1;
                     }},
        SettingsCase{{"--parity=space"},
                     kParity,
                     [](DCB& d) {
                         d.Parity = 4;
                         d.fParity = 1;
                     }},
        SettingsCase{{"--stop", "1"}, QEV_UART_PARAMS::StopBitsSet, [](DCB& d) { d.StopBits = 0; }},
        SettingsCase{{"--stop", "1.5"}, QEV_UART_PARAMS::StopBitsSet, [](DCB& d) { d.StopBits = 1; }},
        SettingsCase{{"--stop", "2"}, QEV_UART_PARAMS::StopBitsSet, [](DCB& d) { d.StopBits = 2; }},
        SettingsCase{{"--xonxoff", "on"},
                     QEV_UART_PARAMS::XonXoffSet,
                     [](DCB& d) {
                         // One option sets both directions, output and input, under a single mask
                         // bit.
                         d.fOutX = 1;
                         d.fInX = 1;
                     }},
        SettingsCase{{"--xonxoff", "off"}, QEV_UART_PARAMS::XonXoffSet, [](DCB&) {}},
        SettingsCase{{"--rtscts", "on"},
                     kCts | kRts,
                     [](DCB& d) {
                         // RTS control 2 is the value --rts handshake gives too, which is why
                         // those two options may be given together. With --rtscts off the value
                         // becomes 1, the same as --rts on, unless --rts says otherwise.
                         d.fOutxCtsFlow = 1;
                         d.fRtsControl = 2;
                     }},
        SettingsCase{{"--rtscts", "off"}, kCts | kRts, [](DCB& d) { d.fRtsControl = 1; }},
        // DSR flow is mask bit 5 but flag bit 3: the mask names the field, not the position.
        SettingsCase{{"--dsrflow", "on"}, QEV_UART_PARAMS::DsrFlowSet, [](DCB& d) { d.fOutxDsrFlow = 1; }},
        SettingsCase{{"--dtr", "off"}, QEV_UART_PARAMS::DtrControlSet, [](DCB&) {}},
        SettingsCase{{"--dtr", "on"}, QEV_UART_PARAMS::DtrControlSet, [](DCB& d) { d.fDtrControl = 1; }},
        SettingsCase{{"--dtr", "handshake"}, QEV_UART_PARAMS::DtrControlSet, [](DCB& d) { d.fDtrControl = 2; }},
        SettingsCase{{"--rts", "off"}, kRts, [](DCB&) {}},
        SettingsCase{{"--rts", "on"}, kRts, [](DCB& d) { d.fRtsControl = 1; }},
        SettingsCase{{"--rts", "handshake"}, kRts, [](DCB& d) { d.fRtsControl = 2; }},
        SettingsCase{{"--rts", "toggle"}, kRts, [](DCB& d) { d.fRtsControl = 3; }},
        // Hardware flow control off leaves RTS to --rts, in whichever order they come.
        SettingsCase{{"--rts", "off", "--rtscts", "off"}, kCts | kRts, [](DCB&) {}},
        SettingsCase{{"--rtscts", "off", "--rts", "on"}, kCts | kRts, [](DCB& d) { d.fRtsControl = 1; }},
        SettingsCase{{"--rtscts", "on", "--rts", "handshake"},
                     kCts | kRts,
                     [](DCB& d) {
                         d.fOutxCtsFlow = 1;
                         d.fRtsControl = 2;
                     }},
        SettingsCase{
            {"--dsr-sensitivity", "on"}, QEV_UART_PARAMS::DsrSensitivitySet, [](DCB& d) { d.fDsrSensitivity = 1; }},
        SettingsCase{{"--baud", "57600", "--data", "7", "--parity", "even", "--stop", "2", "--xonxoff", "on",
                      "--rtscts", "on", "--dsrflow", "on", "--dtr", "handshake", "--dsr-sensitivity", "on"},
                     0x3FF,
                     [](DCB& d) {
                         // Nine options mark ten bits, because --rtscts on marks both CTS flow and
                         // RTS control; ten low bits set make 0x3FF. --rts is left out, as RTS
                         // control already gets its 2 from --rtscts.
                         d.BaudRate = 57600;
                         d.ByteSize = 7;
                         d.Parity = 2;
                         d.fParity = 1;
                         d.StopBits = 2;
                         d.fOutX = 1;
                         d.fInX = 1;
                         d.fOutxCtsFlow = 1;
                         d.fRtsControl = 2;
                         d.fOutxDsrFlow = 1;
                         d.fDtrControl = 2;
                         d.fDsrSensitivity = 1;
                     }}));

// Without --keep: 115200 8N1 with no flow control under whatever is given; DTR, RTS beyond
// the flow control and DSR sensitivity stay the port's.
constexpr std::uint32_t kDefaults = kBaud | QEV_UART_PARAMS::ByteSizeSet | kParity | QEV_UART_PARAMS::StopBitsSet |
                                    QEV_UART_PARAMS::XonXoffSet | kCts | kRts | QEV_UART_PARAMS::DsrFlowSet;

// Runs the same comparison without --keep. Each expected record starts from the defaults, and
// `fill` then overrides what the case gives, so a default that wins over a given setting fails
// here.
TEST(DefaultLineSettings, AreAKnownLineUnderWhatIsGiven) {
    const struct {
        Args settings;
        std::uint32_t mask;
        std::function<void(DCB&)> fill;
    } cases[] = {
        {{}, kDefaults, [](DCB&) {}},
        {{"--baud", "9600", "--xonxoff", "on"},
         kDefaults,
         [](DCB& d) {
             d.BaudRate = 9600;
             // XON/XOFF is among the defaults already, so turning it on changes the two flags and
             // leaves the mask at kDefaults.
             d.fOutX = d.fInX = 1;
         }},
        {{"--rts", "off"}, kDefaults, [](DCB& d) { d.fRtsControl = 0; }},
        {{"--dtr", "off"}, kDefaults | QEV_UART_PARAMS::DtrControlSet, [](DCB&) {}},
    };
    for (const auto& c : cases) {
        // send needs a text as well as a port, so "x" stands in the place of the text and the
        // settings follow it.
        Args args = {"send", "1", "x"};
        args.insert(args.end(), c.settings.begin(), c.settings.end());
        const ParseResult parsed = ParseCommandLine(args);
        ASSERT_TRUE(parsed.command) << parsed.error;
        QEV_UART_PARAMS expected = BaseRecord();
        expected.ParamMask = c.mask;
        // Only three defaults are not zero: the rate, the eight data bits and RTS control 1, which
        // comes from flow control being off. No parity, one stop bit and no flow control are zeros
        // that show only in the mask.
        expected.Dcb.BaudRate = 115200;
        expected.Dcb.ByteSize = 8;
        expected.Dcb.fRtsControl = 1;
        // This has to come after the defaults above: --rts off sets RTS control back from 1 to 0.
        c.fill(expected.Dcb);
        EXPECT_EQ(0, std::memcmp(&parsed.command->params, &expected, sizeof expected)) << c.settings.size();
    }
}

// Take and TakeLine return an error text, or nothing when the setting was accepted, so the false
// results below mean success.
TEST(TypedLineSettings, ALineTypedInTermIsTakenAsTheCommandLineTakesIt) {
    LineSettings settings;
    // A rate given beforehand, to show that a typed line replaces it and does not add a second
    // entry.
    ASSERT_FALSE(settings.Take("--baud", "9600"));
    // Leading and doubled blanks are skipped, and --parity=even is split at the equals sign into
    // the same name and value as the form with a blank.
    EXPECT_FALSE(settings.TakeLine("  --baud 19200 --parity=even  --stop 2"));
    const std::vector<std::pair<std::string, std::string>> taken = {
        {"--baud", "19200"}, {"--parity", "even"}, {"--stop", "2"}};
    // --baud appears once with 19200; the earlier 9600 is gone. Values are kept as the text that
    // was typed.
    EXPECT_EQ(settings.Given(), taken);
    // A value without an option name and an option that is not a line setting are both refused.
    // --wait shows the second case: recv and term know it as an option, but it sets nothing on the
    // line.
    const struct {
        std::string_view line;
        std::string_view complaint;
    } bad[] = {
        {"--baud", "--baud needs a value"},
        {"--baud fast", "not 'fast'"},
        {"9600", "'9600' is not a line setting"},
        {"--wait", "'--wait' is not a line setting"},
    };
    for (const auto& b : bad) {
        // A new object for each bad line, so no earlier line can affect the result.
        LineSettings other;
        const std::optional<std::string> error = other.TakeLine(b.line);
        ASSERT_TRUE(error) << b.line;
        EXPECT_NE(error->find(b.complaint), std::string::npos) << *error;
    }
}

// Settings that must be refused. Only a part of the error is compared, so the rest of its wording
// can change without touching the table.
struct BadSetting {
    Args settings;
    std::string_view complaint;  // part of the error text
};

class BadLineSetting : public testing::TestWithParam<BadSetting> {};

// A refused setting leaves no command at all, and `topic` still names the command, so the error
// can be tied to recv and not to the program as a whole.
TEST_P(BadLineSetting, IsAUsageErrorOfTheCommand) {
    Args args = {"recv", "1"};
    args.insert(args.end(), GetParam().settings.begin(), GetParam().settings.end());
    const ParseResult parsed = ParseCommandLine(args);
    EXPECT_FALSE(parsed.command);
    EXPECT_EQ(parsed.topic, "recv");
    EXPECT_NE(parsed.error.find(GetParam().complaint), std::string::npos) << parsed.error;
}

// The limits sit next to values accepted above: 4294967296 is one more than the largest rate, and
// 9 and 4 lie just outside the data bits 5 to 8. Names are matched with their case, so Odd is
// refused, and 96OO has letters where digits belong, so a number must be read to its end. --rts
// off or on clashes with --rtscts on in either order, and the error names --rts first both times.
INSTANTIATE_TEST_SUITE_P(
    Settings, BadLineSetting,
    testing::Values(BadSetting{{"--baud", "0"}, "--baud takes a baud rate"},
                    BadSetting{{"--baud", "4294967296"}, "not '4294967296'"},
                    BadSetting{{"--baud", "96OO"}, "not '96OO'"}, BadSetting{{"--baud", "-9600"}, "not '-9600'"},
                    BadSetting{{"--baud"}, "--baud needs a value"}, BadSetting{{"--data", "9"}, "5|6|7|8"},
                    BadSetting{{"--data", "4"}, "not '4'"}, BadSetting{{"--parity", "Odd"}, "none|odd|even|mark|space"},
                    BadSetting{{"--stop", "3"}, "1|1.5|2"}, BadSetting{{"--xonxoff", "yes"}, "on|off"},
                    BadSetting{{"--dtr", "toggle"}, "off|on|handshake"}, BadSetting{{"--rts=1"}, "not '1'"},
                    BadSetting{{"--rtscts", "on", "--rts", "off"}, "--rts off and --rtscts on both set the RTS line"},
                    BadSetting{{"--rts", "on", "--rtscts", "on"}, "--rts on and --rtscts on"},
                    BadSetting{{"--speed", "9600"}, "unknown option '--speed'"}));

}  // namespace
}  // namespace host
