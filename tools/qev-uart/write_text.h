// Sending UTF-8 text through QEV_UART_Write.
#pragma once

#include "QEV_SDK_Uart.h"

#include <string_view>

namespace host {

// Converts `utf8` to UTF-16 and writes it in as many writes as the library's limits need.
void WriteText(HANDLE port, std::string_view utf8);

}  // namespace host
