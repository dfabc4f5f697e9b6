// The console: the standard streams, their mode carried out on the terminal behind them, and
// the library's four writers.
//
// Every writer formats to UTF-16 in the library and ends here on stdout in the orientation
// the stream already has: glibc drops narrow writes to a wide stream and wide writes to a
// narrow one, and a stream's first write fixes its orientation for good. So a wide stream
// takes wide calls, a narrow one UTF-8 through the narrow calls, and one that nothing has
// written to yet is left unset: its buffer is empty, and the bytes go to its descriptor
// directly, in order with everything before and after them.
#include "platform/api.h"
#include "platform/posix/base/errors.h"
#include "platform/posix/base/utf.h"
#include "platform/posix/terminal/console_mode.h"
#include "platform/posix/terminal/std_streams.h"

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <string>
#include <unistd.h>

namespace platform {
namespace {

void WriteToDescriptor(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void WriteBytes(std::string_view bytes) {
    const int orientation = std::fwide(stdout, 0);
    if (orientation > 0) {
        WString units;
        posix::Utf8ToUtf16(bytes, false, units);
        std::fputws(posix::Utf16ToWide(units).c_str(), stdout);
    } else if (orientation < 0) {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    } else {
        WriteToDescriptor(bytes);
    }
}

void WriteText(std::basic_string_view<WCHAR> text) {
    if (std::fwide(stdout, 0) > 0) {
        std::fputws(posix::Utf16ToWide(text).c_str(), stdout);
        return;
    }
    // Converted in one pass: the library's lines into the stack (a unit gives 3 bytes at
    // most), a listing's report onto the heap.
    char stack[1024];
    if (text.size() <= sizeof stack / 3) {
        WriteBytes(std::string_view(stack, posix::Utf16ToUtf8(text, stack)));
        return;
    }
    std::string bytes(text.size() * 3, '\0');
    bytes.resize(posix::Utf16ToUtf8(text, bytes.data()));
    WriteBytes(bytes);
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
    return posix::OpenStandardStream(fd);
}

BOOL SetConsoleMode(HANDLE console, DWORD mode) {
    const posix::StdStream* stream = posix::FindStandardStream(console);
    termios current{};
    // Anything but a terminal is no console: a pipe, a file, a closed descriptor.
    if (stream == nullptr || ::tcgetattr(stream->fd, &current) != 0) return posix::Fail(ERROR_INVALID_HANDLE);
    if (!posix::ConsoleModeIsValid(stream->input, mode)) return posix::Fail(ERROR_INVALID_PARAMETER);
    const termios next = posix::ApplyConsoleMode(current, stream->input, mode);
    if (next.c_lflag == current.c_lflag && next.c_oflag == current.c_oflag) return TRUE;
    if (const int error = posix::SetTerminal(stream->fd, next)) return posix::FailFromErrno(error);
    return TRUE;
}

void ConsoleWriteWide(std::basic_string_view<WCHAR> text) { WriteText(text); }

void ConsoleWriteWideChecked(std::basic_string_view<WCHAR> text) { WriteText(text); }

void ConsoleWriteNarrow(std::string_view text) { WriteBytes(text); }

void ConsoleWriteStreamLine(std::basic_string_view<WCHAR> text) {
    WString line(text);
    line.push_back(u'\n');
    WriteText(line);
    std::fflush(stdout);
}

}  // namespace platform
