// The text that send and ask read from a file or from standard input.
#pragma once

#include "core/command_line.h"

#include <string>
#include <string_view>

namespace host {

struct TextSource {
    std::string text;
    std::string problem;  // why there is no text to send; empty when there is
    bool usage = false;  // the problem is the input's (not UTF-8 text, empty), not the system's
};

// Reads the file `name` ("-": standard input) whole and checks that it is UTF-8 text.
TextSource ReadTextSource(const std::string& name);

// The problem with `text` read from `what`, if any: empty, or not UTF-8 text.
std::string TextProblem(std::string_view text, std::string_view what);

// The text that send or ask is to send: TEXT as given or what --file names, checked against
// the code page the library sends in. On a problem, which is then said, `status` is the exit
// status to end with (2 for the text's own, 1 for the system's) and `text` is empty.
struct TextToSend {
    std::string text;
    int status = 0;
};
TextToSend TextOfCommand(const Command& command);

}  // namespace host
