#include "write_text.h"

#include "unicode.h"

#include <cstdint>

namespace host {

void WriteText(HANDLE port, std::string_view utf8) {
    const WideString text = Utf8ToUtf16(utf8);
    for (const WideView piece : SplitForWrite(text)) {
        // The library takes exactly `count` units of the text: a piece needs no terminator.
        const WideString staged(piece);
        std::int32_t status = 1;
        QEV_UART_Write(port, staged.c_str(), static_cast<std::int32_t>(staged.size()), &status);
    }
}

}  // namespace host
