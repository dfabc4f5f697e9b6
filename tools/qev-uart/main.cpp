// qev-uart: the library's host program, and the reference example of a host.
#include "QEV_SDK_Uart.h"

#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] =
    "usage: qev-uart COMMAND\n"
    "\n"
    "commands:\n"
    "  list      list the serial ports the system reports\n"
    "  version   print the library version\n";

int List() {
    std::int32_t status = 1;
    try {
        QEV_UART_List(&status);
    } catch (const wexception&) {
        std::fputs("qev-uart: listing failed\n", stderr);
        return 1;
    }
    return status == 0 ? 0 : 1;
}

int Version() {
    std::uint16_t version = 0;
    std::int32_t status = 1;
    QEV_Uart_GetLibraryVersion(&version, &status);
    std::printf("%u.%u\n", static_cast<unsigned>(version >> 8), static_cast<unsigned>(version & 0xFF));
    return status == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "list") == 0) return List();
    if (argc == 2 && std::strcmp(argv[1], "version") == 0) return Version();
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::fputs(kUsage, stderr);
    return 2;
}
