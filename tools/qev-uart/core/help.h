// What --help prints, and the usage lines shown with a mistake on the command line.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The help of one command ("send"), or of the program when `command` is empty.
std::string HelpText(std::string_view command);

// The keys of term's Ctrl-T menu.
std::string TermMenuText();

// The usage lines of one command, or of the program when `command` is empty.
std::string UsageText(std::string_view command);

}  // namespace host
