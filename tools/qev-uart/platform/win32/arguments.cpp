// main()'s arguments are in the ANSI code page, which loses every character outside it; the
// wide command line has them all.
#include "platform/encoding.h"

#include "core/unicode.h"

#include <windows.h>

#include <shellapi.h>

namespace host {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return {argv + 1, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(Utf16ToUtf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

}  // namespace host
