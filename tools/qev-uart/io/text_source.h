// The text that send reads from a file or from standard input.
#pragma once

#include <string>
#include <string_view>

namespace host {

struct TextSource {
    std::string text;
    std::string problem;  // why there is no text to send; empty when there is
    bool usage = false;   // the problem is the input's (not UTF-8 text, empty), not the system's
};

// Reads the file `name` ("-": standard input) whole and checks that it is UTF-8 text.
TextSource ReadTextSource(const std::string& name);

// The problem with `text` read from `what`, if any: empty, or not UTF-8 text.
std::string TextProblem(std::string_view text, std::string_view what);

}  // namespace host
