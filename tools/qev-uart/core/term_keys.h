// The keys typed in term, read into what to do: text to send, the quit key, and the menu
// that Ctrl-T opens. Every other key goes to the port, Ctrl-C, Ctrl-\ and Ctrl-Z too, as the
// shells, REPLs and boot loaders on a board expect. Reading them touches nothing.
#pragma once

#include "core/command_line.h"
#include "core/modem_lines.h"

#include <string>
#include <string_view>
#include <vector>

namespace host {

inline constexpr char kQuitKey = '\x1d';  // Ctrl-]
inline constexpr char kMenuKey = '\x14';  // Ctrl-T

struct KeyEvent {
    enum class Kind {
        Send,  // send `text`; with local echo show `echo`
        Quit,  // Ctrl-] or Ctrl-T q
        Literally,  // the next key goes out as it is, even Ctrl-]
        SendFile,  // ask for a file and send it
        ToggleHex,  // show what is received as hexadecimal, or as text again
        ToggleEcho,  // show what is sent, or no longer
        ToggleTimestamps,  // put the time before each received line, or no longer
        ToggleLine,  // set `line` to its other level
        PulseLine,  // set `line` to its other level for a moment, then back
        Settings,  // ask for line settings and open the port again with them
        Help,  // show the menu
        UnknownMenuKey,  // `text` is the key
    };
    Kind kind;
    std::string text;
    std::string echo;
    ModemLine line = ModemLine::Dtr;
};

class TermKeys {
public:
    explicit TermKeys(LineEnd lineEnd) : lineEnd_(lineEnd) {}

    // The events for the next typed bytes, in order. Bytes of a character cut off at the end
    // wait for the rest; once quitting, the rest is ignored.
    std::vector<KeyEvent> Feed(std::string_view typed);

private:
    // Menu: Ctrl-T has come; Toggle, Pulse: Ctrl-T g or p, which wait for the line's key.
    enum class State { Keys, Menu, Literal, Toggle, Pulse };
    void Flush(std::vector<KeyEvent>& events);
    void Take(char key);
    // The event of the key after Ctrl-T; false when it quits.
    bool Menu(char key, std::vector<KeyEvent>& events);

    LineEnd lineEnd_;
    State state_ = State::Keys;
    std::string text_;  // to send, not yet flushed
    std::string echo_;
    std::string pending_;  // the start of a character whose other bytes have not come
};

}  // namespace host
