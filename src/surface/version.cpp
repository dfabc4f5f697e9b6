/*
 * Reports a fixed version number and status 0 through the caller's pointers.
 */
#include "QEV_SDK_Uart.h"

namespace {
constexpr std::uint16_t kLibraryVersion = 0x0600;
}

extern "C" QEV_UART_API void QEV_Uart_GetLibraryVersion(std::uint16_t* version, std::int32_t* status) {
    *version = kLibraryVersion;
    *status = 0;
}
