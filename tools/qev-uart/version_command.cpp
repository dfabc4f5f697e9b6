#include "commands.h"

#include <cstdio>

namespace host {

// Prints the high byte, a dot and the low byte, so 0x0102 gives 1.2, whatever the status.
int RunVersion() {
    std::uint16_t version = 0;
    std::int32_t status = 1;
    QEV_Uart_GetLibraryVersion(&version, &status);
    std::printf("%u.%u\n", static_cast<unsigned>(version >> 8), static_cast<unsigned>(version & 0xFFu));
    return status == 0 ? 0 : 1;
}

}  // namespace host
