// The program's own output: data on standard output, messages on standard error.
#pragma once

#include <string_view>

namespace host {

// Writes `bytes` to standard output unchanged and flushes, so they show as they arrive.
void PrintOut(std::string_view bytes);

// Writes "qev-uart: ", `message` and a line break to standard error.
void PrintError(std::string_view message);

// Writes `text` to standard error as it is.
void PrintErrorText(std::string_view text);

}  // namespace host
