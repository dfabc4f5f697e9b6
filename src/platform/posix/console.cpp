// The console: the standard streams, their mode carried out on the terminal behind them, and
// the library's four writers.
//
// Every writer formats to UTF-16 in the library and ends here as UTF-8 on the narrow stdout
// stream, so no stream's orientation is ever fixed and lines keep the order they were written.
#include "platform/api.h"
#include "platform/posix/base/errors.h"
#include "platform/posix/base/utf.h"
#include "platform/posix/console/console_mode.h"
#include "platform/posix/console/std_streams.h"

#include <cstdio>
#include <new>

namespace platform {
namespace {

void WriteUtf8(std::basic_string_view<WCHAR> text) {
    std::string bytes;
    posix::Utf16ToUtf8(text, false, bytes);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

}  // namespace

HANDLE GetStdHandle(DWORD which) {
    int fd = 0;
    switch (which) {
        case STD_INPUT_HANDLE: fd = 0; break;
        case STD_OUTPUT_HANDLE: fd = 1; break;
        case STD_ERROR_HANDLE: fd = 2; break;
        default: return posix::Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }
    try {
        // Registered again should someone have closed it. A stream the process lacks still
        // has its handle; SetConsoleMode finds no terminal behind it.
        return posix::Register(posix::StandardStream(fd));
    } catch (const std::bad_alloc&) {
        return posix::Fail(ERROR_NOT_ENOUGH_MEMORY, INVALID_HANDLE_VALUE);
    }
}

BOOL SetConsoleMode(HANDLE console, DWORD mode) {
    std::shared_ptr<posix::StdStream> stream = posix::Find<posix::StdStream>(console);
    termios current{};
    // Anything but a terminal is no console: a pipe, a file, a closed descriptor.
    if (!stream || ::tcgetattr(stream->Fd(), &current) != 0) return posix::Fail(ERROR_INVALID_HANDLE);
    if (!posix::ConsoleModeIsValid(stream->Input(), mode)) return posix::Fail(ERROR_INVALID_PARAMETER);
    const termios next = posix::ApplyConsoleMode(current, stream->Input(), mode);
    if (next.c_lflag == current.c_lflag && next.c_oflag == current.c_oflag) return TRUE;
    if (const int error = posix::SetTerminal(stream->Fd(), next)) return posix::FailFromErrno(error);
    return TRUE;
}

void ConsoleWriteWide(std::basic_string_view<WCHAR> text) { WriteUtf8(text); }

void ConsoleWriteWideChecked(std::basic_string_view<WCHAR> text) { WriteUtf8(text); }

void ConsoleWriteNarrow(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void ConsoleWriteStreamLine(std::basic_string_view<WCHAR> text) {
    WriteUtf8(text);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace platform
