// The arguments come as the terminal typed them, in UTF-8.
#include "arguments.h"

namespace host {

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

}  // namespace host
