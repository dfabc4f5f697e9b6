/*
 * Checks profiles from the text of their file to the command they end up in. ParseProfiles turns
 * the text into named profiles or one error with its line number, and asks OptionTakesValue which
 * options need a value. ParseCommandLine then takes those profiles and, where the port word is a
 * profile's name, fills in its port and options beneath what the command line itself gives.
 */
#include "core/profiles.h"
#include "core/command_line.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// Mixes the accepted forms: a comment, an empty line, an indented line, "=" with and without
// spaces, and a flag alone on its line. The second profile has no port on purpose.
constexpr std::string_view kFile =
    "# the bench\n"
    "[esp32]\n"
    "  port = /dev/serial/by-id/usb-Silicon_Labs_CP2102_0001-if00-port0\n"
    "baud=115200\n"
    "eol = crlf\n"
    "\n"
    "timestamp\n"
    "[no-port.1]\n"
    "parity = even\n";

TEST(ParseProfiles, ReadsEachProfilesPortOptionsAndFlags) {
    const Profiles read = ParseProfiles(kFile, OptionTakesValue);
    // The streamed part is evaluated only when the assertion fails, so the empty optional is not
    // dereferenced on success.
    ASSERT_FALSE(read.error) << *read.error;
    ASSERT_EQ(read.profiles.size(), 2u);
    const Profile& esp32 = read.profiles[0];
    EXPECT_EQ(esp32.name, "esp32");
    EXPECT_EQ(esp32.port, "/dev/serial/by-id/usb-Silicon_Labs_CP2102_0001-if00-port0");
    using Options = std::vector<std::pair<std::string, std::string>>;
    // Options gain their leading "--" and keep the order of the file. A flag has an empty value,
    // and the port is not among them.
    EXPECT_EQ(esp32.options, (Options{{"--baud", "115200"}, {"--eol", "crlf"}, {"--timestamp", ""}}));
    EXPECT_EQ(read.profiles[1].name, "no-port.1");
    EXPECT_EQ(read.profiles[1].port, std::nullopt);
}

struct BadFile {
    std::string_view text;
    std::string_view error;
};

class BadProfiles : public testing::TestWithParam<BadFile> {};

TEST_P(BadProfiles, SayWhatIsWrongAndWhere) {
    const Profiles read = ParseProfiles(GetParam().text, OptionTakesValue);
    // Compared as optionals, so a file that is wrongly accepted fails here too.
    EXPECT_EQ(read.error, std::optional<std::string>(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadProfiles,
    testing::Values(BadFile{"baud = 9600\n", "line 1: 'baud = 9600' comes before any [profile] line"},
                    BadFile{"[a]\n[3]\n",
                            "line 2: '[3]' names no profile: a name is letters, digits, '_', '-' and '.', not a "
                            "number alone"},
                    BadFile{"[a b]\n",
                            "line 1: '[a b]' names no profile: a name is letters, digits, '_', '-' and '.', not a "
                            "number alone"},
                    BadFile{"[a]\n[a]\n", "line 2: profile 'a' again"},
                    BadFile{"[a]\nspeed = 9600\n", "line 2: 'speed' is no option of qev-uart"},
                    BadFile{"[a]\n# fine\nbaud\n", "line 3: baud needs a value: baud = VALUE"},
                    BadFile{"[a]\necho = yes\n", "line 2: echo takes no value: write it alone"},
                    BadFile{"[a]\nport =\n",
                            "line 2: port needs a value: a device path, a link to one or a port name"}));

struct Chosen {
    std::vector<std::string_view> args;
    std::string port;
    std::string baud;  // the --baud given, as the line settings hold it; empty: none
    LineEnd lineEnd;
    bool timestamps;
};

class ChosenProfiles : public testing::TestWithParam<Chosen> {};

TEST_P(ChosenProfiles, GiveTheirPortAndOptionsUnderTheCommandLines) {
    const Profiles read = ParseProfiles(kFile, OptionTakesValue);
    const ParseResult parsed = ParseCommandLine(GetParam().args, read.profiles);
    ASSERT_TRUE(parsed.command) << parsed.error;
    EXPECT_EQ(parsed.command->port, GetParam().port);
    std::string baud;
    for (const auto& [option, value] : parsed.command->settings) {
        // Keeps the last --baud met, should the settings hold more than one.
        if (option == "--baud") baud = value;
    }
    EXPECT_EQ(baud, GetParam().baud);
    EXPECT_EQ(parsed.command->lineEnd, GetParam().lineEnd);
    EXPECT_EQ(parsed.command->timestamps, GetParam().timestamps);
}

const std::string kEsp32 = "/dev/serial/by-id/usb-Silicon_Labs_CP2102_0001-if00-port0";

// In the second row the command line's lf and 9600 win over the profile's crlf and 115200, whether
// they stand before or after the name, while the timestamps still come from the profile.
INSTANTIATE_TEST_SUITE_P(
    Lines, ChosenProfiles,
    testing::Values(Chosen{{"term", "esp32"}, kEsp32, "115200", LineEnd::CrLf, true},
                    Chosen{{"term", "--eol", "lf", "esp32", "--baud=9600"}, kEsp32, "9600", LineEnd::Lf, true},
                    // What recv does not take (--eol) is left out; send takes neither.
                    Chosen{{"recv", "esp32"}, kEsp32, "115200", LineEnd::AsTyped, true},
                    Chosen{{"send", "esp32", "hi"}, kEsp32, "115200", LineEnd::AsTyped, false},
                    // Not a profile's name: a port's.
                    Chosen{{"term", "ttyUSB0"}, "ttyUSB0", "", LineEnd::AsTyped, false},
                    // After "--" a word is TEXT, never a profile.
                    Chosen{{"send", "2", "--", "esp32"}, "2", "", LineEnd::AsTyped, false}));

TEST(ChosenProfiles, WithoutAPortOrWithABadValueAreRefused) {
    // "baud = fast" passes ParseProfiles, which checks that a value is there but not what it is.
    // The refusal comes from ParseCommandLine, once the profile is chosen.
    const Profiles read = ParseProfiles(std::string(kFile) + "[slow]\nport = ttyS1\nbaud = fast\n", OptionTakesValue);
    ASSERT_FALSE(read.error) << *read.error;
    ParseResult parsed = ParseCommandLine({"term", "no-port.1"}, read.profiles);
    EXPECT_EQ(parsed.error, "profile 'no-port.1' gives no port: add a line 'port = PATH' to it");
    EXPECT_EQ(parsed.topic, "term");
    parsed = ParseCommandLine({"recv", "slow"}, read.profiles);
    // rfind with position 0 looks only at the start, so this asks whether the error begins with
    // the profile's name.
    EXPECT_EQ(parsed.error.rfind("with profile 'slow': ", 0), 0u) << parsed.error;
    EXPECT_NE(parsed.error.find("'fast'"), std::string::npos) << parsed.error;
}

}  // namespace
}  // namespace host
