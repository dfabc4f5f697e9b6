// The library sends text in the system's code page (UTF-8 on Linux, the ANSI code page on
// Windows), where a character without a form of its own would go out as another. One
// implementation per platform.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace host {

// The byte offset of the first character of `utf8` (valid UTF-8) that the code page cannot
// carry; none when it carries them all.
std::optional<std::size_t> FirstCharacterOutsideCodePage(std::string_view utf8);

}  // namespace host
