/*
 * Checks the help texts by phrases they must contain, not by their full wording. One test walks
 * kCommands, so a command added to the table is checked for its usage line and its pointer to
 * --help without a change here; it then looks for phrases that belong to single commands. The
 * other asks for the program's own help with an empty command name and looks there for each
 * command's synopsis and summary. Phrases are matched exactly, line breaks included, so rewrapping
 * a help text can fail a test.
 */
#include "core/help.h"

#include "core/command_table.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(Help, EachCommandsHelpStartsWithItsUsageAndTellsWhatItNeeds) {
    for (const CommandShape& shape : kCommands) {
        const std::string command(shape.name);
        const std::string help = HelpText(command);
        // rfind from position 0 can match only at the very start, which makes this a prefix test.
        EXPECT_EQ(help.rfind("usage: qev-uart " + command, 0), 0u) << help;
        EXPECT_EQ(UsageText(command).rfind("usage: qev-uart " + command, 0), 0u);
        EXPECT_TRUE(Has(UsageText(command), "qev-uart " + command + " --help"));
        // This holds in both directions: a command that takes settings must show --baud N, and one
        // that takes none must not.
        EXPECT_EQ(Has(help, "--baud N"), shape.takesSettings) << command;
    }
    EXPECT_TRUE(Has(HelpText("send"), "--file FILE"));
    EXPECT_TRUE(Has(HelpText("send"), "must be UTF-8 text"));
    EXPECT_TRUE(Has(HelpText("recv"), "With standard output redirected"));
    EXPECT_TRUE(Has(HelpText("term"), "--eol cr|lf|crlf"));
    EXPECT_TRUE(Has(HelpText("term"), "Ctrl-T"));
    EXPECT_TRUE(Has(HelpText("list"), "--json"));
    EXPECT_TRUE(Has(HelpText("term"), "terminal on standard input and standard output"));
    EXPECT_TRUE(Has(HelpText("term"), "Ctrl-T q ends the session"));
    EXPECT_TRUE(Has(HelpText("term"), "Ctrl-C, Ctrl-\\, Ctrl-Z"));
    EXPECT_TRUE(Has(TermMenuText(), "A break cannot be sent"));
    EXPECT_TRUE(Has(HelpText("term"), "Ctrl-J"));
    EXPECT_TRUE(Has(HelpText("recv"), "--keep"));
    for (const char* option : {"--count N", "--until TEXT", "--timeout S"}) EXPECT_TRUE(Has(HelpText("ask"), option));
    for (const char* command : {"recv", "term"}) EXPECT_TRUE(Has(HelpText(command), "--wait")) << command;
    EXPECT_TRUE(Has(HelpText("recv"), "115200 8N1 without flow control"));
    EXPECT_TRUE(Has(HelpText("send"), "put back as it was found (on Linux; on Windows"));
    // The blank after --rts keeps --rtscts from satisfying the search for it.
    for (const char* setting : {"--baud", "--data", "--parity", "--stop", "--xonxoff", "--rtscts", "--dsrflow", "--dtr",
                                "--rts ", "--dsr-sensitivity"}) {
        EXPECT_TRUE(Has(HelpText("recv"), setting)) << setting;
        EXPECT_FALSE(Has(HelpText("list"), setting)) << setting;
    }
}

TEST(Help, TheProgramsHelpNamesEveryCommandAndTheTerminalRule) {
    const std::string help = HelpText("");
    for (const CommandShape& shape : kCommands) {
        EXPECT_TRUE(Has(help, std::string(shape.synopsis))) << shape.name;
        // With the line break included, the summary has to be the last thing on its line.
        EXPECT_TRUE(Has(help, std::string(shape.summary) + "\n")) << shape.name;
    }
    EXPECT_TRUE(Has(help, "term needs one on standard input and output"));
    EXPECT_TRUE(Has(help, "130 for Ctrl-C, 143\nfor termination (SIGTERM) and 129 for a hang-up (SIGHUP)"));
    EXPECT_TRUE(Has(help, "/dev/serial/by-id"));
    EXPECT_TRUE(Has(help, "a device path or a port name"));
    EXPECT_TRUE(Has(TermMenuText(), "send the next key as it is"));
    EXPECT_TRUE(Has(TermMenuText(), "  q     quit\n"));
    EXPECT_EQ(UsageText("").rfind("usage: qev-uart COMMAND", 0), 0u);
}

}  // namespace
}  // namespace host
