// Sending UTF-8 text through QEV_UART_Write.
#pragma once

#include "QEV_SDK_Uart.h"

#include <string_view>

namespace host {

// Converts `utf8` to UTF-16 and writes it in as many writes as the library's limits need;
// with `showProgress`, a long text shows its progress on standard error.
void WriteText(HANDLE handle, std::string_view utf8, bool showProgress = false);

}  // namespace host
