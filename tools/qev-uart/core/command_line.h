// The command line, read into what the program is to do. Reading it touches nothing.
#pragma once

#include "QEV_SDK_Uart.h"
#include "core/char_map.h"
#include "core/profiles.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

// Help and --version are the program's own; every other command is a row of kCommands.
enum class Action { Help, ProgramVersion, Run };

// What Enter sends in term: what the terminal gives, or one of the line ends.
enum class LineEnd { AsTyped, Cr, Lf, CrLf };

struct Command {
    Action action = Action::Help;
    std::string_view name;  // Run: the command's name in kCommands
    std::string topic;  // Help: the command whose help is asked for; empty for the program's
    std::string port;  // Send, Recv, Term: a port number, a device path or a port name
    std::string text;  // Send: UTF-8, as given
    std::optional<std::string> file;  // Send: the file holding the text; "-" for standard input
    std::optional<std::uint64_t> count;  // Recv: stop after this many bytes
    bool hex = false;  // Recv
    bool verbose = false;  // Send, Recv, Term: the library's lines of a failed open too
    bool quiet = false;  // Send, Recv, Term: not the library's lines of a good open
    bool details = false;  // List: what qev-uart reads of each port itself
    bool json = false;  // List: as JSON, details included
    LineEnd lineEnd = LineEnd::AsTyped;  // Term
    bool echo = false;  // Term: show what is sent
    CharMap map;  // Term: what becomes of CR, LF and DEL
    bool timestamps = false;  // Recv, Term: the time before each received line
    std::optional<std::string> until;  // Ask: the reply ends with this
    std::optional<std::uint64_t> timeoutSeconds;  // Ask: how long the reply may take
    std::optional<std::string> log;  // Recv, Term: the session log's file
    bool logSent = false;  // Term: the log holds what is sent too
    bool wait = false;  // Recv, Term: wait for the port, and for it to come back after an unplug
    bool keep = false;  // Send, Recv, Term: settings not given keep the port's values
    QEV_UART_PARAMS params{};  // Send, Recv, Term: the settings given, over the defaults unless keep
    std::vector<std::pair<std::string, std::string>> settings;  // Send, Recv, Term: those given, as written
};

struct ParseResult {
    std::optional<Command> command;  // set when the line is good
    std::string error;  // otherwise: what is wrong with it
    std::string topic;  // and the command whose usage to show (empty: the program's)
};

// `profiles`: those of the configuration file. A PORT that names one is its port, with its
// options and settings that the command takes, which the command line's own override.
ParseResult ParseCommandLine(const std::vector<std::string_view>& args, const std::vector<Profile>& profiles = {});

// Whether the long option or line setting `option` ("--baud") takes a value; none when no
// command takes it.
std::optional<bool> OptionTakesValue(std::string_view option);

// An option of a command as written ("--hex", "-v"), with the words its value may be (empty
// for any value) when it takes one.
struct OptionWord {
    std::string_view word;
    bool takesValue = false;
    std::vector<std::string_view> values;
};

// Every option the command called `name` takes, its line settings and --help among them, in
// the order the command line reads them.
std::vector<OptionWord> OptionsOf(std::string_view name);

}  // namespace host
