#pragma once

#include "QEV_SDK_Uart.h"
#include "discovery/port_table.h"

namespace port {

// Enumerates into `table`, then opens and configures the port that `portNumber` names.
// Every failing step after the lookup is printed and the call goes on.
HANDLE OpenPort(discovery::PortTable& table, std::int32_t portNumber, const QEV_UART_PARAMS* params,
                std::int32_t* status);

}  // namespace port
