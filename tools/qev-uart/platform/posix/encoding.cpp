// The arguments come as the terminal typed them, in UTF-8, and the library's code page here is
// UTF-8, which carries every character.
#include "platform/encoding.h"

namespace host {

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

std::optional<std::size_t> FirstCharacterOutsideCodePage(std::string_view) { return std::nullopt; }

}  // namespace host
