// Each character is tried in the ANSI code page on its own, without the best-fit mapping that
// would turn it into a look-alike.
#include "platform/encoding.h"

#include "core/unicode.h"

#include <windows.h>

namespace host {

std::optional<std::size_t> FirstCharacterOutsideCodePage(std::string_view utf8) {
    // A system whose ANSI code page is UTF-8 carries every character.
    if (GetACP() == CP_UTF8) return std::nullopt;
    std::size_t at = 0;
    while (at < utf8.size()) {
        std::size_t length = 1;
        while (at + length < utf8.size() && (static_cast<unsigned char>(utf8[at + length]) & 0xC0) == 0x80) ++length;
        if (static_cast<unsigned char>(utf8[at]) >= 0x80) {
            const WideString character = Utf8ToUtf16(utf8.substr(at, length));
            char bytes[8];
            BOOL usedDefault = FALSE;
            const int converted =
                WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, character.data(), static_cast<int>(character.size()),
                                    bytes, sizeof bytes, nullptr, &usedDefault);
            if (converted == 0 || usedDefault) return at;
        }
        at += length;
    }
    return std::nullopt;
}

}  // namespace host
