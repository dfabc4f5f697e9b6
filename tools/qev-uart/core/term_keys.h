// The keys typed in term, read into what to do: text to send, the quit key, and the menu
// that Ctrl-T opens. Reading them touches nothing.
#pragma once

#include "core/command_line.h"

#include <string>
#include <string_view>
#include <vector>

namespace host {

inline constexpr char kQuitKey = '\x1d';  // Ctrl-]
inline constexpr char kOtherQuitKey = '\x1c';  // Ctrl-\, which would otherwise end the program by a signal
inline constexpr char kMenuKey = '\x14';  // Ctrl-T

struct KeyEvent {
    enum class Kind {
        Send,  // send `text`; with local echo show `echo`
        Quit,  // Ctrl-], Ctrl-\ or Ctrl-T q
        Literally,  // the next key goes out as it is: the terminal must deliver it as a key
        LiteralTaken,  // that key has come (its Send is before this)
        SendFile,  // ask for a file and send it
        ToggleHex,  // show what is received as hexadecimal, or as text again
        ToggleEcho,  // show what is sent, or no longer
        Settings,  // ask for line settings and open the port again with them
        Help,  // show the menu
        UnknownMenuKey,
    };
    Kind kind;
    std::string text;
    std::string echo;
};

class TermKeys {
public:
    explicit TermKeys(LineEnd lineEnd) : lineEnd_(lineEnd) {}

    // The events for the next typed bytes, in order. Bytes of a character cut off at the end
    // wait for the rest; once quitting, the rest is ignored.
    std::vector<KeyEvent> Feed(std::string_view typed);

private:
    enum class State { Keys, Menu, Literal };
    void Flush(std::vector<KeyEvent>& events);
    void Take(char key);

    LineEnd lineEnd_;
    State state_ = State::Keys;
    std::string text_;  // to send, not yet flushed
    std::string echo_;
    std::string pending_;  // the start of a character whose other bytes have not come
};

}  // namespace host
