/*
 * Opens a port and owns its handle, which the destructor or an earlier Close gives back to the
 * library.
 */
#include "port_handle.h"

#include "print.h"

#include <string>

namespace host {

PortHandle::PortHandle(std::int32_t number, const QEV_UART_PARAMS& params) {
    std::int32_t status = 1;
    const HANDLE opened = QEV_UART_Open(number, &params, &status);
    if (opened == nullptr) {
        PrintError("there is no port " + std::to_string(number) + " (see 'qev-uart list')");
    } else if (opened == INVALID_HANDLE_VALUE) {
        PrintError("port " + std::to_string(number) + " could not be opened (the library's lines above say why)");
    } else {
        handle_ = opened;
    }
}

PortHandle::~PortHandle() { Close(); }

void PortHandle::Close() {
    // The atomic swap gives the handle to one caller only, so an interrupt's Close and the
    // destructor cannot both close it.
    const HANDLE open = handle_.exchange(nullptr);
    if (open == nullptr) return;
    std::int32_t status = 1;
    QEV_UART_Close(open, &status);
}

}  // namespace host
