// A line the user types at a prompt inside term, edited key by key: Enter ends it, Ctrl-C
// cancels it, Backspace and Ctrl-U erase, and escape sequences (arrow and function keys) are
// no part of it. Reading it touches nothing.
#pragma once

#include <string>

namespace host {

class TypedLine {
public:
    // Takes one byte typed; returns what the terminal is to show for it (the byte itself, an
    // erasure, or nothing).
    std::string Take(char key);

    // Enter, Ctrl-C, or Ctrl-D on an empty line has ended the line.
    bool Done() const { return done_; }
    // It ended by Ctrl-C or Ctrl-D: there is no line.
    bool Cancelled() const { return cancelled_; }
    const std::string& Text() const { return text_; }

private:
    enum class State { Text, Escape, Sequence };
    State state_ = State::Text;
    std::string text_;
    bool done_ = false;
    bool cancelled_ = false;
};

}  // namespace host
