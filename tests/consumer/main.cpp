// A host built apart from the library, against its installed package: it links all six
// exports, reads the version, and catches a wexception raised inside the library.
#include <QEV_SDK_Uart.h>

#include <cstdio>
#include <vector>

namespace {

// Referencing every export makes the link itself prove that the library has all six.
struct Exports {
    decltype(&QEV_UART_List) list;
    decltype(&QEV_UART_Open) open;
    decltype(&QEV_UART_Read) read;
    decltype(&QEV_UART_Write) write;
    decltype(&QEV_UART_Close) close;
    decltype(&QEV_Uart_GetLibraryVersion) version;
};

}  // namespace

int main() {
    const Exports volatile exports{&QEV_UART_List,  &QEV_UART_Open,  &QEV_UART_Read,
                                   &QEV_UART_Write, &QEV_UART_Close, &QEV_Uart_GetLibraryVersion};

    std::uint16_t version = 0;
    std::int32_t status = 1;
    exports.version(&version, &status);
    if (version != 0x0600 || status != 0) {
        std::printf("version 0x%04x, status %d\n", static_cast<unsigned>(version), static_cast<int>(status));
        return 1;
    }

    // Reading from no port at all fails inside the library (with standard output not a
    // terminal, already at the console step) and the exception must reach this host intact.
    std::vector<unsigned char> bytes;
    try {
        exports.read(nullptr, &bytes);
        std::puts("QEV_UART_Read of a null handle returned");
        return 1;
    } catch (const wexception& e) {
        const WCHAR* message = e.what();
        const char expected[] = "Failed to ";
        for (int i = 0; expected[i] != '\0'; ++i) {
            if (message[i] != static_cast<WCHAR>(expected[i])) {
                std::puts("the wexception's message does not name the failed step");
                return 1;
            }
        }
    }
    std::puts("QEV_SDK_Uart 0x0600");
    return 0;
}
