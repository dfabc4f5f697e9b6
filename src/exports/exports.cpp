// The exported entry points. Nothing here catches: a wexception passes to the host.
#include "QEV_SDK_Uart.h"

#include "discovery/listing_report.h"
#include "discovery/port_table.h"
#include "platform/api.h"
#include "port/open.h"
#include "port/receive.h"
#include "port/transmit.h"

namespace {
constexpr std::uint16_t kLibraryVersion = 0x0600;
}

extern "C" {

QEV_UART_API void QEV_UART_List(std::int32_t* status) {
    // Listing appends to the table that opening a port indexes, so a second listing adds the same
    // paths again under higher numbers: with two ports, numbers 1 and 2 keep their paths and 3 and
    // 4 repeat them.
    discovery::ListSerialPorts(discovery::ProcessPortTable(), status);
}

QEV_UART_API HANDLE QEV_UART_Open(std::int32_t number, const QEV_UART_PARAMS* params, std::int32_t* status) {
    return port::OpenPort(discovery::ProcessPortTable(), number, params, status);
}

QEV_UART_API std::int32_t QEV_UART_Read(HANDLE handle, std::vector<unsigned char>* bytes) {
    return port::Receive(handle, bytes);
}

QEV_UART_API std::int32_t QEV_UART_Write(HANDLE handle, const WCHAR* text, std::int32_t count, std::int32_t* status) {
    return port::Transmit(handle, text, count, status);
}

QEV_UART_API std::int32_t QEV_UART_Close(HANDLE handle, std::int32_t* status) {
    // The return value alone tells whether the handle was closed; the status is 0 either way.
    // Closing a port also ends its waiting requests with ERROR_OPERATION_ABORTED.
    const BOOL closed = platform::CloseHandle(handle);
    *status = 0;
    return closed;
}

QEV_UART_API void QEV_Uart_GetLibraryVersion(std::uint16_t* version, std::int32_t* status) {
    *version = kLibraryVersion;
    *status = 0;
}

}  // extern "C"
