/*
 * Sorts typed bytes into text for the port and menu events, one byte at a time. Feed is a state
 * machine: plain keys gather in text_ and echo_, and the byte after Ctrl-T goes to Menu, which may
 * choose a state that claims one byte more. Flush turns the gathered text into a Send event and
 * runs before the menu opens, so events keep the order of typing. The state and a cut-off
 * character last from one Feed to the next.
 */
#include "core/term_keys.h"

#include "core/unicode.h"

namespace host {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A menu command by its letter or its control key: v or Ctrl-V.
bool IsMenuCommand(char key, char letter) { return Lower(key) == letter || key == letter - 'a' + 1; }

std::string_view LineEndText(LineEnd lineEnd) {
    switch (lineEnd) {
        case LineEnd::Cr: return "\r";
        case LineEnd::Lf: return "\n";
        case LineEnd::CrLf: return "\r\n";
        case LineEnd::AsTyped: break;
    }
    return {};
}

}  // namespace

void TermKeys::Take(char key) {
    // Enter gives CR; Ctrl-J, LF, goes out as it is whatever the line end.
    const bool enter = key == '\r';
    // With CrLf, Enter puts CR LF in text_ but a single LF in echo_, so the two can differ in
    // length.
    if (enter && lineEnd_ != LineEnd::AsTyped) {
        text_ += LineEndText(lineEnd_);
    } else {
        text_ += key;
    }
    // Enter shows as a line break, however it goes out.
    echo_ += enter ? '\n' : key;
}

void TermKeys::Flush(std::vector<KeyEvent>& events) {
    if (!text_.empty()) events.push_back({KeyEvent::Kind::Send, text_, echo_});
    text_.clear();
    echo_.clear();
}

bool TermKeys::Menu(char key, std::vector<KeyEvent>& events) {
    // Set first, so that the commands that wait for one more byte can replace it below.
    state_ = State::Keys;
    // Must come before the test for t: Ctrl-T is also that letter's control key ('t' - 'a' + 1 is
    // 0x14). Pressed twice, it sends one Ctrl-T.
    if (key == kMenuKey) {
        Take(key);
    } else if (IsMenuCommand(key, 'v')) {
        events.push_back({KeyEvent::Kind::Literally, {}, {}});
        state_ = State::Literal;
    } else if (IsMenuCommand(key, 'f')) {
        events.push_back({KeyEvent::Kind::SendFile, {}, {}});
    } else if (IsMenuCommand(key, 'x')) {
        events.push_back({KeyEvent::Kind::ToggleHex, {}, {}});
    } else if (IsMenuCommand(key, 'e')) {
        events.push_back({KeyEvent::Kind::ToggleEcho, {}, {}});
    } else if (IsMenuCommand(key, 't')) {
        events.push_back({KeyEvent::Kind::ToggleTimestamps, {}, {}});
    } else if (IsMenuCommand(key, 'g')) {
        state_ = State::Toggle;
    } else if (IsMenuCommand(key, 'p')) {
        state_ = State::Pulse;
    } else if (IsMenuCommand(key, 's')) {
        events.push_back({KeyEvent::Kind::Settings, {}, {}});
    } else if (IsMenuCommand(key, 'q')) {
        events.push_back({KeyEvent::Kind::Quit, {}, {}});
        return false;
    } else if (IsMenuCommand(key, 'h') || key == '?') {
        events.push_back({KeyEvent::Kind::Help, {}, {}});
    } else {
        events.push_back({KeyEvent::Kind::UnknownMenuKey, std::string(1, key), {}});
    }
    return true;
}

std::vector<KeyEvent> TermKeys::Feed(std::string_view typed) {
    std::vector<KeyEvent> events;
    for (const char key : typed) {
        switch (state_) {
            case State::Literal:
                // Goes round Take and the tests below, so CR stays CR whatever the line end, and
                // Ctrl-] or Ctrl-T is sent.
                text_ += key;
                echo_ += key;
                state_ = State::Keys;
                continue;
            case State::Menu:
                // Opening the menu flushed text_, so returning at once leaves no gathered text
                // there.
                if (!Menu(key, events)) return events;
                continue;
            case State::Toggle:
            case State::Pulse: {
                // Chosen before state_ is reset, since it depends on it.
                const KeyEvent::Kind kind =
                    state_ == State::Toggle ? KeyEvent::Kind::ToggleLine : KeyEvent::Kind::PulseLine;
                state_ = State::Keys;
                if (IsMenuCommand(key, 'd')) {
                    events.push_back({kind, {}, {}, ModemLine::Dtr});
                } else if (IsMenuCommand(key, 'r')) {
                    events.push_back({kind, {}, {}, ModemLine::Rts});
                } else {
                    events.push_back({KeyEvent::Kind::UnknownMenuKey, std::string(1, key), {}});
                }
                continue;
            }
            case State::Keys: break;
        }
        // The quit and menu keys are tested before pending_, so they work even while a character
        // is incomplete.
        if (key == kQuitKey) {
            // What was typed before the quit key still goes out, a cut-off character too.
            text_.insert(0, pending_);
            echo_.insert(0, pending_);
            pending_.clear();
            Flush(events);
            events.push_back({KeyEvent::Kind::Quit, {}, {}});
            return events;
        }
        if (key == kMenuKey) {
            Flush(events);
            state_ = State::Menu;
            continue;
        }
        if (!pending_.empty()) {
            pending_ += key;
            // The character goes out whole: for C3 A9, C3 alone gives 0 and waits in pending_;
            // with A9 the prefix is 2, the full size.
            if (CompleteUtf8Prefix(pending_) == pending_.size()) {
                text_ += pending_;
                echo_ += pending_;
                pending_.clear();
            }
            continue;
        }
        const char one[1] = {key};
        if (CompleteUtf8Prefix(std::string_view(one, 1)) == 0) {
            pending_ = std::string(1, key);
            continue;
        }
        Take(key);
    }
    // Each read's text goes out at its end; pending_ stays for the next call.
    Flush(events);
    return events;
}

}  // namespace host
