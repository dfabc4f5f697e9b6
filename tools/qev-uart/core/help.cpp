/*
 * Puts together the help and usage texts from fixed strings and the command table. HelpText and
 * UsageText both look the command up with FindCommand and fall back to the program's own text when
 * it gives null. The overview of commands is built from kCommands on each call, while the notes,
 * the settings and the menu are written by hand. The pieces are joined without separators of their
 * own, so the line breaks at their ends and beginnings matter.
 */
#include "core/help.h"

#include "core/command_table.h"

#include <algorithm>
#include <cstddef>

namespace host {
namespace {

// Opens both the program's help and its usage message. It must end with a line break, because
// UsageText puts "Try" directly behind it.
constexpr std::string_view kProgramUsage = "usage: qev-uart COMMAND [ARGUMENTS]\n";

// Ends with the heading that the lines of CommandLines continue, so nothing may come between the
// two.
constexpr std::string_view kProgramIntro =
    "Lists the serial ports of this machine and talks to them through the QEV_SDK_Uart library.\n"
    "\n"
    "commands:\n";

// The commands' lines line up their summaries at this column.
constexpr std::size_t kSummaryColumn = 23;

// Nothing ties this text to the code it describes: a change to how PORT is read, to the profile
// format or to the exit statuses has to be made here too. The empty line at its start sets it off
// from the last command.
constexpr std::string_view kProgramNotes =
    "\n"
    "PORT is a port number, a device path or a port name: 1 names the port of the first block\n"
    "that 'qev-uart list' prints, 2 the second, and so on; /dev/ttyUSB0, ttyUSB0 and COM3 name\n"
    "a port by the path or the name its block shows, and any path that leads to a listed port\n"
    "(a link under /dev/serial/by-id, say) names that port. A number is the port that the last\n"
    "'qev-uart list' showed at that place: when another port has taken it since (a device was\n"
    "unplugged), the command is refused rather than sent elsewhere.\n"
    "PORT may also be the name of a profile in $XDG_CONFIG_HOME/qev-uart/config (without that\n"
    "variable, ~/.config/qev-uart/config): a [name] line, then 'port = PATH' and the options\n"
    "and settings to use, one a line as 'baud = 115200' or, for a flag, 'echo' alone. The\n"
    "command takes the profile's port and those of its options it takes; the command line's\n"
    "own override them (qev-uart term esp32 --baud 9600).\n"
    "\n"
    "The library reads and writes with a terminal: term needs one on standard input and output;\n"
    "send and recv also work with their text or their output redirected.\n"
    "\n"
    "Exit status: 0 when the command did its work, 1 when it failed, 2 for a mistake on the\n"
    "command line or in the text to send; when a command was interrupted, 130 for Ctrl-C, 143\n"
    "for termination (SIGTERM) and 129 for a hang-up (SIGHUP), as a shell tells them.\n"
    "\n"
    "'qev-uart COMMAND --help' describes a command and its settings; 'qev-uart --version'\n"
    "prints the program's version and the library's.\n";

// The words listed for each setting repeat the tables in line_settings.cpp, and the starting line
// repeats kDefaultSettings. A setting or word added there does not show up here by itself.
constexpr std::string_view kSettingsHelp =
    "\n"
    "settings (each one given is applied over 115200 8N1 without flow control, the line every\n"
    "open starts from; with --keep every setting not given keeps the port's value instead):\n"
    "  --baud N                        bits per second\n"
    "  --data 5|6|7|8                  data bits\n"
    "  --parity none|odd|even|mark|space\n"
    "  --stop 1|1.5|2                  stop bits\n"
    "  --xonxoff on|off                XON/XOFF flow control, both directions\n"
    "  --rtscts on|off                 RTS/CTS hardware flow control\n"
    "  --dsrflow on|off                hold output while DSR is off\n"
    "  --dtr on|off|handshake          the DTR line\n"
    "  --rts on|off|handshake|toggle   the RTS line (with --rtscts on, only handshake)\n"
    "  --dsr-sensitivity on|off        ignore input while DSR is off\n"
    "  --keep                          start from the port's own settings, not 115200 8N1\n"
    "An option and its value may also be written as one word: --baud=115200.\n"
    "When the command ends, the port's device is put back as it was found (on Linux; on Windows\n"
    "the library's open is exclusive, so the port keeps the settings it was given).\n"
    "\n"
    "The library prints its own lines on standard output when it opens the port. When a step of\n"
    "the open fails (the port is in use, a setting is refused, ...), one line on standard error\n"
    "says what went wrong, and the command ends with exit status 1 without using the port; when\n"
    "the port refused the settings, it names those that the port refuses each by itself (found\n"
    "by opening it with each alone, so one it takes alone stays on the port).\n"
    "  -v, --verbose   show the library's lines of a failed open too\n"
    "  -q, --quiet     do not show the library's lines of a good open\n";

std::string CommandLines() {
    std::string lines;
    // The commands appear in the table's order; a new entry in kCommands needs no change here.
    for (const CommandShape& shape : kCommands) {
        std::string line = "  " + std::string(shape.synopsis);
        // Pads to the summary column, with at least one blank. A synopsis of 10 characters makes a
        // line of 12, filled up to 23; one of 25 makes a line of 27, which grows to 28 and pushes
        // its summary out of the column.
        line.resize(std::max(kSummaryColumn, line.size() + 1), ' ');
        lines += line + std::string(shape.summary) + "\n";
    }
    return lines;
}

}  // namespace

std::string HelpText(std::string_view command) {
    // A name that is not in the table is no error here: it gets the program's help, as the empty
    // name does.
    const CommandShape* shape = FindCommand(command);
    if (shape == nullptr) {
        return std::string(kProgramUsage) + "\n" + std::string(kProgramIntro) + CommandLines() +
               std::string(kProgramNotes);
    }
    // The added break makes an empty line only because a command's usage ends with a break of its
    // own, which UsageText relies on as well.
    std::string text = std::string(shape->usage) + "\n" + std::string(shape->help);
    // Only commands that take line settings get this part. It begins with an empty line, so the
    // command's help should end with a line break.
    if (shape->takesSettings) text += kSettingsHelp;
    return text;
}

// A fixed text, to be kept in step by hand with the code that acts on the menu's keys.
std::string TermMenuText() {
    return "qev-uart: Ctrl-T, then:\n"
           "  v     send the next key as it is (Ctrl-] too)\n"
           "  f     send a file (its name is asked for; Ctrl-C cancels the question)\n"
           "  s     change the line settings, written as on the command line (--baud 9600\n"
           "        --parity even): the port is opened again with them\n"
           "  g d   set DTR to its other level, g r RTS: the port is opened again with it, as\n"
           "        nothing else can set a line through the library\n"
           "  p d   pulse DTR (its other level for 100 ms, then back: a board's reset), p r RTS\n"
           "  x     show what is received as hexadecimal, or as text again\n"
           "  e     show what is sent (local echo), or no longer\n"
           "  t     put the time before each received line, or no longer\n"
           "  q     quit\n"
           "  h     show this menu\n"
           "  Ctrl-T  send Ctrl-T\n"
           "Ctrl-] quits too; every other key goes to the port, Ctrl-C, Ctrl-\\ and Ctrl-Z too.\n"
           "A break cannot be sent: the library has no call for it.\n"
           "What the port sends comes once a second (the library pauses a second after each\n"
           "read), so a key's echo takes about a second.\n";
}

// Gives the usage and a pointer to the matching help. For "send" the last line is "Try 'qev-uart
// send --help' for more."; for an unknown or empty name it is "Try 'qev-uart --help' for more."
std::string UsageText(std::string_view command) {
    const CommandShape* shape = FindCommand(command);
    const std::string_view usage = shape == nullptr ? kProgramUsage : shape->usage;
    // The blank belongs to the command's name, so leaving the name out does not leave two blanks.
    // An unknown name is not repeated, as there is no help under it.
    return std::string(usage) + "Try 'qev-uart " + (shape == nullptr ? std::string() : std::string(command) + " ") +
           "--help' for more.\n";
}

}  // namespace host
