// The subcommands, one row each: what the command line may hold for it and what its help says.
// The entry point of each row is bound in commands/commands.h, which checks that every row has
// one; docs/ARCHITECTURE.md has the recipe for a new subcommand.
#pragma once

#include <string_view>

namespace host {

// The options besides the line settings, each taken by some commands.
enum Option : unsigned {
    // Each option has a bit of its own, so that a row can join several with | and FindOption can
    // test one with &. Two options on one bit would be accepted together wherever either is.
    kHex = 1u << 0,
    kCount = 1u << 1,
    // A row that holds kDetails gets that bit for -v instead, so the two are not meant to stand in
    // one row.
    kVerbose = 1u << 2,
    kQuiet = 1u << 3,
    // Besides naming a file, it lowers the number of operands Parse expects by one, as TEXT is no
    // longer wanted.
    kFile = 1u << 4,
    // Has no spelling of its own on the command line: --verbose and -v turn into it for a row that
    // holds this bit.
    kDetails = 1u << 5,
    kJson = 1u << 6,
    kEol = 1u << 7,
    kEcho = 1u << 8,
    // Settles what happens to line settings that were not given, so it belongs in rows with
    // takesSettings.
    kKeep = 1u << 9,
    kWait = 1u << 10,
    kLog = 1u << 11,
    // Parse refuses it unless --log is given too, so a row that holds it needs kLog as well.
    kLogSent = 1u << 12,
    kUntil = 1u << 13,
    kTimeout = 1u << 14,
    kTimestamp = 1u << 15,
    // The highest bit in use; a new option takes 1u << 17, and also needs a row in kOptionNames
    // and a case in TakeValue or TakeFlag. Without a case its value or flag would be accepted and
    // then dropped.
    kMap = 1u << 16,
};

// What Parse must know of a command, together with the texts of its help. The rows fill the fields
// by position, and three bools stand side by side, so two of them exchanged would still compile
// and change what the command accepts.
struct CommandShape {
    // Matched exactly and by case, so 'List' is unknown. Command.name is a view of this text.
    std::string_view name;
    std::string_view synopsis;  // its line in the program's help: "send PORT TEXT"
    std::string_view summary;  // and what that line says it does
    // Ends with a line break, as help does in the rows below; further lines are indented to stand
    // under the first option.
    std::string_view usage;
    std::string_view help;
    // The first operand is then PORT, checked by CheckPort and open to being a profile's name.
    bool takesPort;
    // Set only together with takesPort: Parse reads TEXT as the second operand, when two are
    // wanted. A row with TEXT alone would want one operand and its text would not be stored.
    bool takesText;
    // Opens the names that LineSettings knows to this command, beside the bits in `options`, and
    // adds them to what OptionsOf lists.
    bool takesSettings;  // the line settings, and their help below the command's
    // Option bits joined with |. An option outside them is unknown to the command, even if the
    // help text mentions it. 0, as for version, leaves --help and -h alone.
    unsigned options;
};

// The usage and help are plain text that nothing here compares with the flags after them, so a
// change to a row's options needs the same change in its texts. Limits quoted in the help, such as
// the 86400 seconds a timeout may reach at most or its start from 1, are enforced in TakeValue,
// not in this table. The order of the rows does not affect the lookup, as long as their names
// differ.
inline constexpr CommandShape kCommands[] = {
    {"list", "list [-v] [--json]", "list the serial ports the system reports", "usage: qev-uart list [-v] [--json]\n",
     "Lists the serial ports the system reports, one block each: the port's path, its name and\n"
     "three flags. The first block is port 1, the next port 2, and so on.\n"
     "  -v, --verbose   add to each block what qev-uart reads of the port itself (not the\n"
     "                  library): description, manufacturer, VID:PID, serial number, location\n"
     "  --json          the same as a JSON array, one object a port\n"
     "Exit status 0 when at least one port was listed, 1 when none was found (\"No serial\n"
     "devices were found.\" then goes to standard error: standard output holds ports only).\n",
     false, false, false, kDetails | kJson},
    {"version", "version", "print the library's version", "usage: qev-uart version\n",
     "Prints the version of the QEV_SDK_Uart library, as MAJOR.MINOR.\n", false, false, false, 0},
    {"send", "send PORT TEXT", "send TEXT to a port (or --file FILE, or - for standard input)",
     "usage: qev-uart send PORT TEXT|--file FILE|- [SETTINGS]\n",
     "Opens PORT, sends the text and closes the port. The text is TEXT as it is given, the\n"
     "contents of FILE (--file FILE), or standard input to its end (-); it is sent without an\n"
     "added line break, in as many writes as it needs, and must be UTF-8 text: the library\n"
     "sends text, so other bytes are refused (exit status 2), and it goes out in the system's\n"
     "code page (UTF-8 on Linux), so arbitrary binary data cannot be sent. A send of more than\n"
     "4 KiB shows its progress when standard error is a terminal, and how long the port has\n"
     "taken nothing when it stalls.\n"
     "Put -- before a TEXT that starts with '-'.\n",
     true, true, true, kVerbose | kQuiet | kFile | kKeep},
    {"ask", "ask PORT TEXT", "send TEXT and print the reply, on one open",
     "usage: qev-uart ask PORT TEXT|--file FILE|- [--count N] [--until TEXT] [--timeout S] [--hex]\n"
     "                    [SETTINGS]\n",
     "Opens PORT, sends the text as send does, then prints what comes back, as recv does, until\n"
     "N bytes have come (--count N), until TEXT has come (--until TEXT, printed with it) or\n"
     "until S seconds have passed since the send (--timeout S, 5 without it), and closes the\n"
     "port. The request and its reply use one open, so no other program can take the port in\n"
     "between. Exit status 0 when the reply ended as asked (with neither --count nor --until,\n"
     "whatever came in the time), 1 when the time ran out first; what came is printed either way.\n"
     "  --count N      stop after N bytes of reply\n"
     "  --until TEXT   stop once TEXT has come (bash: --until $'\\r\\n' for a line end)\n"
     "  --timeout S    give up S seconds after the send, from 1 (the library hands a read over\n"
     "                 one second after it starts, so a reply takes a second at least)\n"
     "  --hex          print the reply as hexadecimal, 16 bytes to a line\n",
     true, true, true, kVerbose | kQuiet | kFile | kKeep | kHex | kCount | kUntil | kTimeout},
    {"recv", "recv PORT", "print what a port receives",
     "usage: qev-uart recv PORT [--count N] [--hex] [--timestamp] [--wait] [--log FILE] [SETTINGS]\n",
     "Opens PORT and prints what it receives, as it arrives, until N bytes have arrived or,\n"
     "without --count, until interrupted: Ctrl-C closes the port and ends it with exit\n"
     "status 130.\n"
     "  --count N   stop after N bytes; bytes beyond the Nth are not printed\n"
     "  --hex       print bytes as hexadecimal, 16 to a line, instead of as text\n"
     "  --timestamp put the local time, [14:03:27.045], before each line received, in the\n"
     "              output and the log (the time the read that brought its first byte ended:\n"
     "              the library hands over a read one second after it starts)\n"
     "  --wait      wait for PORT while it is not there (a number: the port 'qev-uart list'\n"
     "              showed there), and for it to come back after an unplug (by its path),\n"
     "              saying so each time; Ctrl-C gives up\n"
     "  --log FILE  also append the received bytes to FILE, as they come\n"
     "The library pauses one second after each read, so at most 1024 bytes a second (about\n"
     "1 KiB/s) come in, whatever the baud rate.\n"
     "With standard output redirected (recv 1 > file, recv 1 | cmd) it holds the received\n"
     "bytes only; the library's lines go to standard error.\n",
     true, false, true, kVerbose | kQuiet | kHex | kCount | kKeep | kWait | kLog | kTimestamp},
    {"term", "term PORT", "type to a port and see what it sends back",
     "usage: qev-uart term PORT [--eol cr|lf|crlf] [--map FLAGS] [--echo] [--timestamp] [--wait]\n"
     "                          [--log FILE [--log-sent]] [SETTINGS]\n",
     "Opens PORT and connects the terminal to it: every key goes out to the port as it is\n"
     "typed, Ctrl-C, Ctrl-\\, Ctrl-Z, Ctrl-S and Ctrl-Q too, and what the port sends is shown\n"
     "as it arrives, in bursts once a second (the library pauses one second after each read:\n"
     "about 1 KiB/s, and a key's echo from the device takes about a second). Ctrl-] or\n"
     "Ctrl-T q ends the session, after sending what was typed before; a signal from outside\n"
     "ends it with the exit status that tells it (130 for SIGINT). Ctrl-T opens a menu: hex\n"
     "view (x), local echo (e), timestamps (t), DTR and RTS (g, p), line settings (s), send a\n"
     "file (f), send the next key as it is (v), quit (q); Ctrl-T h lists its keys.\n"
     "  --eol cr|lf|crlf   what Enter sends (without it, CR, as the terminal gives it); Ctrl-J\n"
     "                     sends LF whatever --eol says\n"
     "  --map FLAGS        what becomes of CR, LF and DEL, flags separated by commas: shown,\n"
     "                     ICRNL (CR as a line end), IGNCR (CR not shown), INLCR (LF as CR),\n"
     "                     NOINLCRNL (LF as a bare line feed, not CR LF: Linux only); sent,\n"
     "                     after --eol, OCRNL (CR as LF), ONLCRNL (LF as CR LF), ODELBS (DEL,\n"
     "                     the Backspace key, as BS). The log keeps the bytes as they came\n"
     "  --echo             show what is sent\n"
     "  --timestamp        put the local time, [14:03:27.045], before each line received, on\n"
     "                     the display and in the log\n"
     "  --wait             wait for PORT while it is not there (a number: the port 'qev-uart\n"
     "                     list' showed there), and for it to come back after an unplug (by\n"
     "                     its path), saying so each time; Ctrl-C gives up\n"
     "  --log FILE         append what the port sends to FILE, byte for byte, as it comes\n"
     "  --log-sent         and what is sent to it too, in the order it goes out\n"
     "Needs a terminal on standard input and standard output.\n",
     true, false, true, kVerbose | kQuiet | kEol | kEcho | kKeep | kWait | kLog | kLogSent | kTimestamp | kMap},
};

// The row of the command called `name`; null when there is none.
constexpr const CommandShape* FindCommand(std::string_view name) {
    // Goes through the rows in order and stops at the first match. By reference, since the address
    // of a copy would be of no use once the loop ends. Being constexpr, it can also serve checks
    // made while compiling.
    for (const CommandShape& shape : kCommands) {
        // Points into the table itself, which lasts as long as the program, so callers may keep
        // the pointer and need not free it.
        if (shape.name == name) return &shape;
    }
    // Also the answer for an empty name and for help and --version, which have no row; Parse deals
    // with those two before it asks. Callers must test for null unless the name came from a row.
    return nullptr;
}

}  // namespace host
