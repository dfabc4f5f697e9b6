// The program's own output: data on standard output, messages on standard error. A message
// starts on a line of its own: when standard output is a terminal whose last line shown is
// still open (a device's prompt), a line break ends it first. From any thread.
#pragma once

#include <string_view>

namespace host {

// Makes standard output's terminal show line feeds as they come (term's display), where it
// can; from then on the program's own lines carry their CR. False where it cannot.
bool ShowLineFeedsAsTheyCome();

// Writes the program's `bytes` (the library's lines, what is echoed) to standard output and
// flushes, so they show as they arrive.
void PrintOut(std::string_view bytes);

// Writes received `bytes` to standard output exactly as they are, and flushes.
void ShowReceived(std::string_view bytes);

// `bytes` have gone to the terminal on standard output by another way (recv's own writes).
void NoteShown(std::string_view bytes);

// Writes "qev-uart: ", `message` and a line break to standard error.
void PrintError(std::string_view message);

// Writes `text` to standard error as it is.
void PrintErrorText(std::string_view text);

}  // namespace host
