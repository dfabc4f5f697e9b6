// The console writers on the C runtime's stdout and std::wcout. The runtime gets finished
// text only: mingw-w64's wide printf family reads %s as narrow in C++, so the library formats
// every line itself and passes it as %ls, which reads the same with every runtime.
#include "platform/api.h"

#include <cstdio>
#include <cwchar>
#include <iostream>
#include <string>

namespace platform {

HANDLE GetStdHandle(DWORD which) { return ::GetStdHandle(which); }

BOOL SetConsoleMode(HANDLE console, DWORD mode) { return ::SetConsoleMode(console, mode); }

void ConsoleWriteWide(std::basic_string_view<WCHAR> text) { std::fputws(std::wstring(text).c_str(), stdout); }

void ConsoleWriteWideChecked(std::basic_string_view<WCHAR> text) {
    ::fwprintf_s(stdout, L"%ls", std::wstring(text).c_str());
}

void ConsoleWriteNarrow(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void ConsoleWriteStreamLine(std::basic_string_view<WCHAR> text) { std::wcout << text << std::endl; }

}  // namespace platform
