// Every writer formats to UTF-16 in the library and ends here as UTF-8 on the narrow stdout
// stream, so no stream's orientation is ever fixed and lines keep the order they were written.
#include "platform/api.h"
#include "platform/posix/utf.h"

#include <cstdio>

namespace platform {
namespace {

void WriteUtf8(std::basic_string_view<WCHAR> text) {
    std::string bytes;
    posix::Utf16ToUtf8(text, false, bytes);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

}  // namespace

void ConsoleWriteWide(std::basic_string_view<WCHAR> text) { WriteUtf8(text); }

void ConsoleWriteWideChecked(std::basic_string_view<WCHAR> text) { WriteUtf8(text); }

void ConsoleWriteNarrow(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void ConsoleWriteStreamLine(std::basic_string_view<WCHAR> text) {
    WriteUtf8(text);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace platform
