#include "library/write_text.h"

#include "core/progress.h"
#include "core/unicode.h"
#include "io/print.h"

#include <chrono>
#include <cstdint>

namespace host {

void WriteText(HANDLE handle, std::string_view utf8, bool showProgress) {
    const WideString text = Utf8ToUtf16(utf8);
    showProgress = showProgress && utf8.size() > kProgressFrom;
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t sent = 0;
    for (const WideView piece : SplitForWrite(text)) {
        // The library takes exactly `count` units of the text: a piece needs no terminator.
        std::int32_t status = 1;
        QEV_UART_Write(handle, piece.data(), static_cast<std::int32_t>(piece.size()), &status);
        if (!showProgress) continue;
        sent += Utf16ToUtf8(piece).size();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        PrintErrorText("\r" + ProgressLine(sent, utf8.size(), elapsed.count()) + "    ");
    }
    if (showProgress) PrintErrorText("\n");
}

}  // namespace host
