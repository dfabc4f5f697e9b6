// A host of the public header as Windows developers write one: <windows.h> first, with the
// SDK's min and max macros in force and no NOMINMAX, and warnings as errors. The guard
// compiles it with the library's standard library and again with one whose strings have
// another size, as the string of MSVC's debug runtime has: the header may assume only the
// layout of wexception, never the size of the host's string.
#include <windows.h>

#include <QEV_SDK_Uart.h>

#include <vector>

// The header neither undefined the host's macros nor set NOMINMAX for it.
static_assert(max(1, 2) == 2 && min(1, 2) == 1, "the host keeps the SDK's min and max");

int main() {
    std::vector<unsigned char> bytes;
    try {
        QEV_UART_Read(nullptr, &bytes);
    } catch (const wexception& e) {
        return e.what()[0] == 0 ? 1 : 2;
    }
    // The header's own constructor template, as a host's code may build one.
    const wexception made(L"value 0x%x", 5u);
    return made.what() == nullptr ? 3 : 0;
}
