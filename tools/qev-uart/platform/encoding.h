// Text as the system hands it over and as the library sends it: the program's arguments, and
// the code page the library writes in. One implementation per platform.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The arguments after the program's name, as UTF-8 whatever the system hands main().
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The library sends text in the system's code page (UTF-8 on Linux, the ANSI code page on
// Windows), where a character without a form of its own would go out as another. The byte
// offset of the first character of `utf8` (valid UTF-8) that the code page cannot carry; none
// when it carries them all.
std::optional<std::size_t> FirstCharacterOutsideCodePage(std::string_view utf8);

}  // namespace host
