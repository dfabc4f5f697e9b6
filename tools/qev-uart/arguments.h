// The program's arguments as UTF-8, whatever the system hands main(). One implementation per
// platform.
#pragma once

#include <string>
#include <vector>

namespace host {

// The arguments after the program's name.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace host
