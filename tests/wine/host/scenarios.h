// The scenarios of the test host, one per suite case. Each takes its command-line arguments
// after the scenario name and returns the process's exit code (report.h).
#pragma once

#include "report.h"

#include "QEV_SDK_Uart.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

using Arguments = std::vector<std::wstring>;

int Exchange(Report& report, const Arguments& args);  // PORT HEX
int OpenAndClose(Report& report, const Arguments& args);  // PORT
int RaiseFromStubEnumeration(Report& report, const Arguments& args);
int RaiseFromListing(Report& report, const Arguments& args);
int RaiseOnInvalidHandle(Report& report, const Arguments& args);
int RaiseWithoutConsole(Report& report, const Arguments& args);
int CancelWaitingRead(Report& report, const Arguments& args);  // PORT
int CloseDuringRead(Report& report, const Arguments& args);  // PORT
int OpenTwice(Report& report, const Arguments& args);  // PORT

// The line settings every scenario opens with: 57600 baud, 7 data bits, even parity, two stop
// bits, RTS/CTS flow control. The suite finds them on the pseudo-terminal's termios.
QEV_UART_PARAMS LineSettings();

// Opens port `number` with LineSettings(); checks status 0 and a usable handle.
HANDLE OpenPort(Report& report, std::int32_t number);

std::int32_t PortNumber(const Arguments& args, std::size_t index);

}  // namespace testsupport
