/*
 * Edits one prompt line a byte at a time. Take keeps text_ and returns what makes the terminal
 * follow it, while state_ swallows escape sequences across calls. Once done_ is set, further bytes
 * change nothing.
 */
#include "core/typed_line.h"

#include <string_view>

namespace host {
namespace {

constexpr char kCtrlC = '\x03';
constexpr char kCtrlD = '\x04';
constexpr char kCtrlU = '\x15';
constexpr char kEscape = '\x1b';
constexpr std::string_view kEraseOne = "\b \b";

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Drops the last character, all its bytes.
void DropLast(std::string& text) {
    while (!text.empty() && IsContinuation(text.back())) text.pop_back();
    // The loop took the continuation bytes: of C3 A9 it drops A9, and this drops C3.
    if (!text.empty()) text.pop_back();
}

}  // namespace

std::string TypedLine::Take(char key) {
    if (done_) return {};
    const auto byte = static_cast<unsigned char>(key);
    switch (state_) {
        case State::Escape:
            // CSI and SS3 sequences go on; Alt with a key is the key's escape and the key.
            state_ = key == '[' || key == 'O' ? State::Sequence : State::Text;
            return {};
        case State::Sequence:
            // A byte from @ to ~ ends the sequence: in ESC [ 3 ~ the 3 is swallowed and ~ leads
            // back to text.
            if (byte >= 0x40 && byte <= 0x7e) state_ = State::Text;
            return {};
        case State::Text: break;
    }
    switch (key) {
        case '\r':
        case '\n': done_ = true; return "\n";
        case kCtrlC: done_ = cancelled_ = true; return "\n";
        case kCtrlD:
            if (!text_.empty()) return {};
            done_ = cancelled_ = true;
            return "\n";
        case kEscape: state_ = State::Escape; return {};
        case '\x7f':
        case '\b':
            if (text_.empty()) return {};
            DropLast(text_);
            return std::string(kEraseOne);
        case kCtrlU: {
            std::string shown;
            while (!text_.empty()) {
                DropLast(text_);
                shown += kEraseOne;
            }
            return shown;
        }
        default: break;
    }
    // Other control bytes, tab too, are dropped; bytes from 0x80 up pass, as `byte` is unsigned.
    if (byte < 0x20) return {};
    text_ += key;
    return std::string(1, key);
}

}  // namespace host
