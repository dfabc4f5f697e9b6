/*
 * Prints the library's version, alone or after the program's own, and turns the library's status
 * into the exit status. The version is one 16-bit number, major in the high byte and minor in the
 * low one: 0x0203 prints as 2.3.
 */
#include "commands/commands.h"

#include <cstdio>

namespace host {
namespace {

std::uint16_t LibraryVersion(std::int32_t& status) {
    std::uint16_t version = 0;
    QEV_Uart_GetLibraryVersion(&version, &status);
    return version;
}

}  // namespace

int RunVersion(const Command&) {
    // Starts as a failure, so the exit status is 0 only if the call sets it to 0.
    std::int32_t status = 1;
    const std::uint16_t version = LibraryVersion(status);
    std::printf("%u.%u\n", static_cast<unsigned>(version >> 8), static_cast<unsigned>(version & 0xFFu));
    return status == 0 ? 0 : 1;
}

int RunProgramVersion() {
    std::int32_t status = 1;
    const std::uint16_t version = LibraryVersion(status);
    std::printf("qev-uart %s, QEV_SDK_Uart library %u.%u\n", QEV_UART_VERSION, static_cast<unsigned>(version >> 8),
                static_cast<unsigned>(version & 0xFFu));
    return status == 0 ? 0 : 1;
}

}  // namespace host
