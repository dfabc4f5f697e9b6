/*
 * Puts together the help and usage texts from fixed strings. A command is looked up in one table,
 * and its row supplies the usage line, the description and whether the shared settings text
 * follows. A command that is not in the table, the empty one included, gets the text for the
 * program as a whole, so callers need not check the name first.
 */
#include "help.h"

namespace host {
namespace {

// Ends with a line break, as the usage lines in the table do; HelpText and UsageText put their
// next text straight after it.
constexpr std::string_view kProgramUsage = "usage: qev-uart COMMAND [ARGUMENTS]\n";

// The command list is written out here and not built from kTopics, so a new command has to be
// added in both places.
constexpr std::string_view kProgramHelp =
    "Lists the serial ports of this machine and talks to them through the QEV_SDK_Uart library.\n"
    "\n"
    "commands:\n"
    "  list                 list the serial ports the system reports\n"
    "  version              print the library's version\n"
    "  send PORT TEXT       send TEXT to a port\n"
    "  recv PORT            print what a port receives\n"
    "  term PORT            type to a port and see what it sends back\n"
    "\n"
    "PORT is a port number: 1 names the port of the first block that 'qev-uart list' prints,\n"
    "2 the second, and so on.\n"
    "\n"
    "Reading and writing a port need a terminal: send needs one on standard input, recv on\n"
    "standard output, term on both.\n"
    "\n"
    "Exit status: 0 when the command did its work, 1 when it failed, 2 for a mistake on the\n"
    "command line.\n"
    "\n"
    "'qev-uart COMMAND --help' describes a command and its settings.\n";

// Kept once for the commands that take port settings. The line break it begins with leaves an
// empty line between a command's own help and the settings.
constexpr std::string_view kSettingsHelp =
    "\n"
    "settings (each one given is applied; every other setting keeps the port's value):\n"
    "  --baud N                        bits per second\n"
    "  --data 5|6|7|8                  data bits\n"
    "  --parity none|odd|even|mark|space\n"
    "  --stop 1|1.5|2                  stop bits\n"
    "  --xonxoff on|off                XON/XOFF flow control, both directions\n"
    "  --rtscts on|off                 RTS/CTS hardware flow control\n"
    "  --dsrflow on|off                hold output while DSR is off\n"
    "  --dtr on|off|handshake          the DTR line\n"
    "  --rts on|off|handshake|toggle   the RTS line (not together with --rtscts)\n"
    "  --dsr-sensitivity on|off        ignore input while DSR is off\n"
    "An option and its value may also be written as one word: --baud=115200.\n"
    "\n"
    "The library prints its own progress on standard output when it opens the port.\n";

// One command's texts. The views point at string literals, which live as long as the program, so
// nothing has to be copied or freed.
struct Topic {
    std::string_view command;
    std::string_view usage;
    std::string_view help;
    // True when kSettingsHelp is to follow the command's help, as it does for send, recv and term.
    bool settings;
};

// The order of the rows does not show in any text, since rows are found by name. Neighbouring
// literals join into one string, so a comma between two lines of a help text would shift the
// fields after it.
const Topic kTopics[] = {
    {"list", "usage: qev-uart list\n",
     "Lists the serial ports the system reports, one block each: the port's path, its name and\n"
     "three flags. The first block is port 1, the next port 2, and so on.\n"
     "Exit status 0 when at least one port was listed, 1 when none was found.\n",
     false},
    {"version", "usage: qev-uart version\n", "Prints the version of the QEV_SDK_Uart library, as MAJOR.MINOR.\n", false},
    {"send", "usage: qev-uart send PORT TEXT [SETTINGS]\n",
     "Opens port number PORT, sends TEXT and closes the port. TEXT is sent as it is given,\n"
     "without an added line break; a long text goes out in several writes.\n"
     "Needs a terminal on standard input (a library requirement of every write).\n"
     "Put -- before a TEXT that starts with '-'.\n",
     true},
    {"recv", "usage: qev-uart recv PORT [--count N] [--hex] [SETTINGS]\n",
     "Opens port number PORT and prints what it receives, as it arrives, until N bytes have\n"
     "arrived or, without --count, until interrupted: Ctrl-C closes the port and ends it with\n"
     "exit status 130.\n"
     "  --count N   stop after N bytes; bytes beyond the Nth are not printed\n"
     "  --hex       print bytes as hexadecimal, 16 to a line, instead of as text\n"
     "The library pauses one second after each read, so at most 1024 bytes a second come in.\n"
     "Needs a terminal on standard output (a library requirement of every read).\n",
     true},
    {"term", "usage: qev-uart term PORT [SETTINGS]\n",
     "Opens port number PORT and connects the terminal to it: every key goes out to the port\n"
     "as it is typed (the terminal does not echo it), and what the port sends is printed as it\n"
     "arrives (the library pauses one second after each read). Ctrl-] ends the session;\n"
     "Ctrl-C interrupts it, with exit status 130.\n"
     "Needs a terminal on standard input and standard output.\n",
     true},
};

// The name must match exactly, case included: "Send" finds nothing. The pointer is into the
// constant table and stays valid; null means there is no such command.
const Topic* Find(std::string_view command) {
    for (const Topic& topic : kTopics) {
        if (topic.command == command) return &topic;
    }
    return nullptr;
}

}  // namespace

// For "version" this gives the usage line, an empty line and the description. The views are made
// into strings because + does not join a string and a view.
std::string HelpText(std::string_view command) {
    const Topic* topic = Find(command);
    if (topic == nullptr) return std::string(kProgramUsage) + "\n" + std::string(kProgramHelp);
    std::string text = std::string(topic->usage) + "\n" + std::string(topic->help);
    if (topic->settings) text += kSettingsHelp;
    return text;
}

// The short text, with a hint where to find the rest. For "recv" the hint reads "Try 'qev-uart
// recv --help' for more."; for an unknown command the name is left out, so the hint leads to the
// program's help and does not repeat a word that has none.
std::string UsageText(std::string_view command) {
    const Topic* topic = Find(command);
    const std::string_view usage = topic == nullptr ? kProgramUsage : topic->usage;
    return std::string(usage) + "Try 'qev-uart " + (topic == nullptr ? std::string() : std::string(command) + " ") +
           "--help' for more.\n";
}

}  // namespace host
