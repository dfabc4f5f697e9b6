/*
 * Feeds argument lists, without the program's name, to ParseCommandLine and checks both outcomes:
 * a filled Command, or an error text with the topic whose usage goes with it. Two tables drive the
 * parameterised tests, one of lines that must be accepted and one of lines that must be refused.
 * Options that the first table has no column for are checked one by one through a helper that
 * parses and hands back the Command. The tests share no state, so they can run in any order.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace host {
namespace {

using Args = std::vector<std::string_view>;

// The rows fill this by position, so a member added or moved in the middle shifts the values of
// each row after it.
struct GoodLine {
    Args args;
    Action action;
    // Filled for Run rows only; a Help row names its command in topic instead.
    std::string_view name;
    std::string_view topic;
    // Kept as text, since a device path or a name such as COM3 is accepted as well as a number.
    std::string_view port;
    std::string_view text;
    // Empty when the line has no --count, which differs from zero: the refused lines below include
    // a count of 0.
    std::optional<std::uint64_t> count;
    bool hex;
};

class GoodCommandLine : public testing::TestWithParam<GoodLine> {};

TEST_P(GoodCommandLine, ReadsIntoTheCommand) {
    const GoodLine& line = GetParam();
    const ParseResult parsed = ParseCommandLine(line.args);
    // Has to stop the test on a refusal, because the next line dereferences command, which is then
    // empty.
    ASSERT_TRUE(parsed.command) << parsed.error;
    const Command& c = *parsed.command;
    EXPECT_EQ(c.action, line.action);
    EXPECT_EQ(c.name, line.name);
    EXPECT_EQ(c.topic, line.topic);
    // Help rows expect this empty too: "send x --help --baud oops" must leave neither x as the
    // port nor an error about the speed.
    EXPECT_EQ(c.port, line.port);
    EXPECT_EQ(c.text, line.text);
    EXPECT_EQ(c.count, line.count);
    EXPECT_EQ(c.hex, line.hex);
}

// The numbers sit on the limits: 2147483647 is the largest signed 32-bit value, and
// 18446744073709551615 the largest unsigned 64-bit one, so a count parsed through a signed or
// narrower type would fail here. After "--" the word --baud is plain text.
INSTANTIATE_TEST_SUITE_P(
    Lines, GoodCommandLine,
    testing::Values(
        GoodLine{{"--help"}, Action::Help, "", "", "", "", {}, false},
        GoodLine{{"-h"}, Action::Help, "", "", "", "", {}, false},
        GoodLine{{"help", "recv"}, Action::Help, "", "recv", "", "", {}, false},
        // --help wins over whatever else is on the line, even mistakes.
        GoodLine{{"send", "x", "--help", "--baud", "oops"}, Action::Help, "", "send", "", "", {}, false},
        GoodLine{{"list", "--help"}, Action::Help, "", "list", "", "", {}, false},
        GoodLine{{"list"}, Action::Run, "list", "", "", "", {}, false},
        GoodLine{{"version"}, Action::Run, "version", "", "", "", {}, false},
        GoodLine{{"send", "1", "hello"}, Action::Run, "send", "", "1", "hello", {}, false},
        GoodLine{{"send", "--baud", "9600", "2", "h\xC3\xA9"}, Action::Run, "send", "", "2", "h\xC3\xA9", {}, false},
        GoodLine{{"send", "2147483647", "x"}, Action::Run, "send", "", "2147483647", "x", {}, false},
        GoodLine{{"send", "1", "--", "--baud"}, Action::Run, "send", "", "1", "--baud", {}, false},
        GoodLine{{"send", "/dev/ttyUSB0", "x"}, Action::Run, "send", "", "/dev/ttyUSB0", "x", {}, false},
        GoodLine{{"send", "COM3", "x"}, Action::Run, "send", "", "COM3", "x", {}, false},
        GoodLine{{"recv", "3"}, Action::Run, "recv", "", "3", "", {}, false},
        GoodLine{{"recv", "3", "--count", "10", "--hex"}, Action::Run, "recv", "", "3", "", 10, true},
        GoodLine{{"recv", "--hex", "--count=18446744073709551615", "1"},
                 Action::Run,
                 "recv",
                 "",
                 "1",
                 "",
                 18446744073709551615u,
                 true},
        GoodLine{{"term", "4"}, Action::Run, "term", "", "4", "", {}, false}));

// A refusal is recorded without ending the test, as the fatal ASSERT macros cannot be used in a
// function that returns a value. The caller then goes on with a default Command, so one refusal
// may show up as two failures.
Command Parsed(Args args) {
    const ParseResult parsed = ParseCommandLine(args);
    EXPECT_TRUE(parsed.command) << parsed.error;
    return parsed.command.value_or(Command{});
}

TEST(CommandLine, ReadsTheOptionsBesidesTheSettings) {
    EXPECT_EQ(Parsed({"send", "1", "-"}).file, "-");
    EXPECT_EQ(Parsed({"send", "ttyUSB0", "--file", "notes.txt"}).file, "notes.txt");
    // Even after "--" a lone dash still selects the file, while --baud in the same place becomes
    // the text.
    EXPECT_EQ(Parsed({"send", "1", "--", "-"}).file, "-");
    EXPECT_TRUE(Parsed({"recv", "1", "-v"}).verbose);
    EXPECT_TRUE(Parsed({"term", "1", "--quiet"}).quiet);
    EXPECT_TRUE(Parsed({"list", "-v"}).details);
    // With list, -v sets details alone; with recv the same switch sets verbose.
    EXPECT_FALSE(Parsed({"list", "-v"}).verbose);
    EXPECT_TRUE(Parsed({"list", "--json"}).json);
    EXPECT_EQ(Parsed({"term", "1", "--eol=crlf"}).lineEnd, LineEnd::CrLf);
    EXPECT_EQ(Parsed({"term", "1", "--eol", "cr"}).lineEnd, LineEnd::Cr);
    EXPECT_EQ(Parsed({"term", "1"}).lineEnd, LineEnd::AsTyped);
    EXPECT_TRUE(Parsed({"term", "1", "--echo"}).echo);
    for (const std::string_view command : {"term", "recv"}) {
        EXPECT_TRUE(Parsed({command, "1", "--timestamp"}).timestamps) << command;
    }
    const CharMap map = Parsed({"term", "1", "--map", "icrnl,ODELBS"}).map;
    // inlcrnl was not named in the flags but is on by default, so naming others must not clear it.
    EXPECT_TRUE(map.icrnl && map.odelbs && map.inlcrnl && !map.ocrnl);
    // The option has an action of its own, whereas the word version is an ordinary Run command.
    EXPECT_EQ(Parsed({"--version"}).action, Action::ProgramVersion);
}

struct BadLine {
    Args args;
    std::string_view topic;  // whose usage goes with the error
    std::string_view complaint;  // part of the error text
};

class BadCommandLine : public testing::TestWithParam<BadLine> {};

// The checks do not depend on each other, so a wrong topic and a wrong message are both reported
// in one run.
TEST_P(BadCommandLine, IsRefusedWithTheRightUsage) {
    const ParseResult parsed = ParseCommandLine(GetParam().args);
    EXPECT_FALSE(parsed.command);
    EXPECT_EQ(parsed.topic, GetParam().topic);
    // Looks for a part of the message, so the wording around it may change; an empty complaint
    // would match any error and prove nothing.
    EXPECT_NE(parsed.error.find(GetParam().complaint), std::string::npos) << parsed.error;
}

// 2147483648 is one past the largest port number accepted above. Byte positions count from 0: in
// "ab\xc3(" the lead byte at 2 lacks its continuation byte. The blank after the position keeps
// "byte 2 " from matching a position such as 21.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadCommandLine,
    testing::Values(BadLine{{}, "", "no command"}, BadLine{{"open"}, "", "unknown command 'open'"},
                    BadLine{{"help", "open"}, "", "help takes"},
                    BadLine{{"list", "1"}, "list", "unexpected argument '1'"},
                    BadLine{{"list", "--baud", "9600"}, "list", "unknown option '--baud'"},
                    BadLine{{"term", "1", "--log-sent"}, "term", "--log-sent needs --log FILE"},
                    BadLine{{"recv", "1", "--log-sent", "--log", "f"}, "recv", "unknown option '--log-sent'"},
                    BadLine{{"send", "1", "x", "--wait"}, "send", "unknown option '--wait'"},
                    BadLine{{"version", "--hex"}, "version", "unknown option"},
                    BadLine{{"send"}, "send", "PORT is missing"}, BadLine{{"send", "1"}, "send", "TEXT is missing"},
                    BadLine{{"send", "1", "a", "b"}, "send", "unexpected argument 'b'"},
                    BadLine{{"send", "1", ""}, "send", "TEXT is empty"},
                    BadLine{{"send", "0", "x"}, "send", "port number 0 is invalid"},
                    BadLine{{"send", "-1", "x"}, "send", "port number -1 is invalid"},
                    BadLine{{"send", "2147483648", "x"}, "send", "port number 2147483648 is invalid"},
                    BadLine{{"send", "1", "\xff\xfe"}, "send", "TEXT is not UTF-8 text: byte 0 "},
                    BadLine{{"send", "1", "ab\xc3("}, "send", "TEXT is not UTF-8 text: byte 2 "},
                    BadLine{{"send", "1", "--file"}, "send", "--file needs a value"},
                    BadLine{{"send", "1", "x", "--file", "f"}, "send", "unexpected argument 'x'"},
                    BadLine{{"send", "1", "x", "-v", "-q"}, "send", "cannot go together"},
                    BadLine{{"term", "1", "--eol", "nl"}, "term", "--eol takes cr, lf or crlf, not 'nl'"},
                    BadLine{{"list", "--count", "1"}, "list", "unknown option '--count'"},
                    BadLine{{"--version", "x"}, "", "--version takes nothing"},
                    BadLine{{"send", "1", "x", "--hex"}, "send", "unknown option '--hex'"},
                    BadLine{{"term", "1", "--count", "3"}, "term", "unknown option '--count'"},
                    BadLine{{"recv", "1", "--map", "ICRNL"}, "recv", "unknown option '--map'"},
                    BadLine{{"term", "1", "--map", "ICRNL,,OCRNL"}, "term", "not ''"},
                    BadLine{{"term", "1", "--map=CRLF"}, "term", "--map takes flags of ICRNL, IGNCR"},
                    BadLine{{"recv", "1", "--count", "0"}, "recv", "--count takes"},
                    BadLine{{"recv", "1", "--count", "many"}, "recv", "not 'many'"},
                    BadLine{{"recv", "1", "--count"}, "recv", "--count needs a value"},
                    BadLine{{"recv", "1", "--hex=yes"}, "recv", "--hex takes no value"},
                    BadLine{{"recv"}, "recv", "PORT is missing"}));

}  // namespace
}  // namespace host
