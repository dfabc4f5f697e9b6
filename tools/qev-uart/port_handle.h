// An open port, closed when it goes out of scope.
#pragma once

#include "QEV_SDK_Uart.h"

#include <atomic>
#include <cstdint>

namespace host {

class PortHandle {
public:
    // Opens port `number` with the settings marked in `params`. When the library opens
    // nothing (null or INVALID_HANDLE_VALUE), says so on standard error and holds nothing.
    PortHandle(std::int32_t number, const QEV_UART_PARAMS& params);
    ~PortHandle();
    PortHandle(const PortHandle&) = delete;
    PortHandle& operator=(const PortHandle&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }
    HANDLE get() const { return handle_; }

    // Closes the port now, from any thread; a read waiting on it ends quietly. Once closed,
    // get() is null and further calls do nothing.
    void Close();

private:
    std::atomic<HANDLE> handle_{nullptr};
};

}  // namespace host
