// The console, given to the library in place of a redirected standard handle, while the C
// runtime's stream keeps leading where it did.
#include "platform/streams.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <stdexcept>
#include <windows.h>

namespace host {
namespace {

DWORD StdHandleOf(Stream stream) {
    switch (stream) {
        case Stream::Input: return STD_INPUT_HANDLE;
        case Stream::Output: return STD_OUTPUT_HANDLE;
        case Stream::Errors: return STD_ERROR_HANDLE;
    }
    return STD_ERROR_HANDLE;
}

}  // namespace

bool IsTerminal(Stream stream) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(StdHandleOf(stream)), &mode) != 0;
}

std::string ReadStandardInput() {
    _setmode(_fileno(stdin), _O_BINARY);
    std::string text;
    char chunk[65536];
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, stdin);
        text.append(chunk, got);
        if (got < sizeof chunk) break;
    }
    if (std::ferror(stdin)) throw std::runtime_error("standard input cannot be read");
    return text;
}

LibraryTerminal::LibraryTerminal(Stream stream) : stream_(stream) {
    if (IsTerminal(stream)) return;
    if (stream == Stream::Output) {
        // Received bytes go into the file or pipe as they came, not with line breaks widened.
        std::fflush(stdout);
        _setmode(_fileno(stdout), _O_BINARY);
    }
    const wchar_t* name = stream == Stream::Input ? L"CONIN$" : L"CONOUT$";
    const HANDLE console = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) {
        problem_ = "this program has no console (error " + std::to_string(GetLastError()) + ")";
        return;
    }
    original_ = GetStdHandle(StdHandleOf(stream));
    console_ = console;
    SetStdHandle(StdHandleOf(stream), console);
}

LibraryTerminal::~LibraryTerminal() {
    if (console_ == nullptr) return;
    SetStdHandle(StdHandleOf(stream_), static_cast<HANDLE>(original_));
    CloseHandle(static_cast<HANDLE>(console_));
}

bool LibraryTerminal::WriteData(std::string_view bytes) {
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
    return std::fflush(stdout) == 0 && written;
}

}  // namespace host
