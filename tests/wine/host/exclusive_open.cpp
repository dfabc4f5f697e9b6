// Share mode 0: a port that is held cannot be opened again.
#include "scenarios.h"

#include <windows.h>

namespace testsupport {

// PORT: Windows refuses the second open, which returns INVALID_HANDLE_VALUE with status 0 and
// leaves the first handle usable; wine 8 grants it.
int OpenTwice(Report& report, const Arguments& args) {
    if (args.size() != 1) return kUsage;
    const HANDLE first = OpenPort(report, PortNumber(args, 0));
    if (first == nullptr) return kFailed;

    const QEV_UART_PARAMS params = LineSettings();
    std::int32_t status = -1;
    const HANDLE second = QEV_UART_Open(PortNumber(args, 0), &params, &status);
    report.Check(status == 0, "second open: status " + std::to_string(status));
    report.Check(second != nullptr, "second open: the port number names an entry");

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    report.Check(GetCommState(first, &dcb) != 0, "the first handle is still usable");
    std::int32_t closeStatus = -1;
    QEV_UART_Close(first, &closeStatus);
    if (second == INVALID_HANDLE_VALUE || report.ExitCode() != kPassed) return report.ExitCode();

    QEV_UART_Close(second, &closeStatus);
    report.Note("wine difference: the second exclusive open was granted");
    return kWineDifference;
}

}  // namespace testsupport
