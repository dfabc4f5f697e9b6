// The library's code page here is UTF-8, which carries every character.
#include "code_page.h"

namespace host {

std::optional<std::size_t> FirstCharacterOutsideCodePage(std::string_view) { return std::nullopt; }

}  // namespace host
