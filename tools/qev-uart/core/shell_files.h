// The manual page and the shell completions, made from the command table as the help is, so
// that what they say of the commands and options is what the command line takes.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The manual page, qev-uart(1), in roff: the program's help, then each command's.
std::string ManPage(std::string_view version);

// bash's completion of qev-uart: commands, their options (and the words a setting takes),
// files after --file and --log, and for PORT the listed ports' paths and names and the
// profiles' names.
std::string BashCompletion();

// zsh's, offering the same.
std::string ZshCompletion();

}  // namespace host
