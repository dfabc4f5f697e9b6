#include "core/help.h"

namespace host {
namespace {

constexpr std::string_view kProgramUsage = "usage: qev-uart COMMAND [ARGUMENTS]\n";

constexpr std::string_view kProgramHelp =
    "Lists the serial ports of this machine and talks to them through the QEV_SDK_Uart library.\n"
    "\n"
    "commands:\n"
    "  list [-v] [--json]   list the serial ports the system reports\n"
    "  version              print the library's version\n"
    "  send PORT TEXT       send TEXT to a port (or --file FILE, or - for standard input)\n"
    "  recv PORT            print what a port receives\n"
    "  term PORT            type to a port and see what it sends back\n"
    "\n"
    "PORT is a port number, a device path or a port name: 1 names the port of the first block\n"
    "that 'qev-uart list' prints, 2 the second, and so on; /dev/ttyUSB0, ttyUSB0 and COM3 name\n"
    "a port by the path or the name its block shows.\n"
    "\n"
    "The library reads and writes with a terminal: term needs one on standard input and output;\n"
    "send and recv also work with their text or their output redirected.\n"
    "\n"
    "Exit status: 0 when the command did its work, 1 when it failed, 2 for a mistake on the\n"
    "command line or in the text to send, 130 when Ctrl-C ended recv or term.\n"
    "\n"
    "'qev-uart COMMAND --help' describes a command and its settings; 'qev-uart --version'\n"
    "prints the program's version and the library's.\n";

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
    "The library prints its own lines on standard output when it opens the port. When a step of\n"
    "the open fails (the port is in use, a setting is refused, ...), one line on standard error\n"
    "says what went wrong, and the command ends with exit status 1 without using the port.\n"
    "  -v, --verbose   show the library's lines of a failed open too\n"
    "  -q, --quiet     do not show the library's lines of a good open\n";

struct Topic {
    std::string_view command;
    std::string_view usage;
    std::string_view help;
    bool settings;
};

const Topic kTopics[] = {
    {"list", "usage: qev-uart list [-v] [--json]\n",
     "Lists the serial ports the system reports, one block each: the port's path, its name and\n"
     "three flags. The first block is port 1, the next port 2, and so on.\n"
     "  -v, --verbose   add to each block what qev-uart reads of the port itself (not the\n"
     "                  library): description, manufacturer, VID:PID, serial number, location\n"
     "  --json          the same as a JSON array, one object a port\n"
     "Exit status 0 when at least one port was listed, 1 when none was found.\n",
     false},
    {"version", "usage: qev-uart version\n", "Prints the version of the QEV_SDK_Uart library, as MAJOR.MINOR.\n", false},
    {"send", "usage: qev-uart send PORT TEXT|--file FILE|- [SETTINGS]\n",
     "Opens PORT, sends the text and closes the port. The text is TEXT as it is given, the\n"
     "contents of FILE (--file FILE), or standard input to its end (-); it is sent without an\n"
     "added line break, in as many writes as it needs, and must be UTF-8 text: the library\n"
     "sends text, so other bytes are refused (exit status 2). A send of more than 4 KiB shows\n"
     "its progress when standard error is a terminal.\n"
     "Put -- before a TEXT that starts with '-'.\n",
     true},
    {"recv", "usage: qev-uart recv PORT [--count N] [--hex] [SETTINGS]\n",
     "Opens PORT and prints what it receives, as it arrives, until N bytes have arrived or,\n"
     "without --count, until interrupted: Ctrl-C closes the port and ends it with exit\n"
     "status 130.\n"
     "  --count N   stop after N bytes; bytes beyond the Nth are not printed\n"
     "  --hex       print bytes as hexadecimal, 16 to a line, instead of as text\n"
     "The library pauses one second after each read, so at most 1024 bytes a second come in.\n"
     "With standard output redirected (recv 1 > file, recv 1 | cmd) it holds the received\n"
     "bytes only; the library's lines go to standard error.\n",
     true},
    {"term", "usage: qev-uart term PORT [--eol cr|lf|crlf] [--echo] [SETTINGS]\n",
     "Opens PORT and connects the terminal to it: every key goes out to the port as it is\n"
     "typed, and what the port sends is printed as it arrives, in bursts once a second (the\n"
     "library pauses one second after each read). Ctrl-] ends the session; Ctrl-C interrupts\n"
     "it, with exit status 130. Ctrl-T opens a menu: Ctrl-T h lists its keys.\n"
     "  --eol cr|lf|crlf   what Enter sends (without it, what the terminal gives)\n"
     "  --echo             show what is sent\n"
     "Needs a terminal on standard input and standard output.\n",
     true},
};

const Topic* Find(std::string_view command) {
    for (const Topic& topic : kTopics) {
        if (topic.command == command) return &topic;
    }
    return nullptr;
}

}  // namespace

std::string HelpText(std::string_view command) {
    const Topic* topic = Find(command);
    if (topic == nullptr) return std::string(kProgramUsage) + "\n" + std::string(kProgramHelp);
    std::string text = std::string(topic->usage) + "\n" + std::string(topic->help);
    if (topic->settings) text += kSettingsHelp;
    return text;
}

std::string TermMenuText() {
    return "qev-uart: Ctrl-T, then:\n"
           "  v     send the next key as it is (Ctrl-C, Ctrl-Z, Ctrl-S, Ctrl-Q, Ctrl-] too)\n"
           "  f     send a file (its name is asked for)\n"
           "  h     show this menu\n"
           "  Ctrl-T  send Ctrl-T\n"
           "Ctrl-] quits.\n";
}

std::string UsageText(std::string_view command) {
    const Topic* topic = Find(command);
    const std::string_view usage = topic == nullptr ? kProgramUsage : topic->usage;
    return std::string(usage) + "Try 'qev-uart " + (topic == nullptr ? std::string() : std::string(command) + " ") +
           "--help' for more.\n";
}

}  // namespace host
