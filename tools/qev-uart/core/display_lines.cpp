/*
 * Copies in one pass, looking back one input byte, so an existing CR LF stays as it is.
 */
#include "core/display_lines.h"

namespace host {

std::string CarriageReturnsAdded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

}  // namespace host
