/*
 * Gives the scenarios one set of line settings, opens ports with it and turns the outcome into
 * report checks.
 */
#include "scenarios.h"

namespace testsupport {

QEV_UART_PARAMS LineSettings() {
    QEV_UART_PARAMS params{};
    params.Dcb.BaudRate = 57600;
    params.Dcb.ByteSize = 7;
    params.Dcb.Parity = EVENPARITY;
    params.Dcb.fParity = 1;
    params.Dcb.StopBits = TWOSTOPBITS;
    params.Dcb.fOutxCtsFlow = 1;
    params.Dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    params.ParamMask = QEV_UART_PARAMS::BaudSet | QEV_UART_PARAMS::ParitySet | QEV_UART_PARAMS::ByteSizeSet |
                       QEV_UART_PARAMS::StopBitsSet | QEV_UART_PARAMS::CtsFlowSet | QEV_UART_PARAMS::RtsControlSet;
    return params;
}

HANDLE OpenPort(Report& report, std::int32_t number) {
    const QEV_UART_PARAMS params = LineSettings();
    // Starts at -1 so that an open that never writes the status fails the check below.
    std::int32_t status = -1;
    const HANDLE port = QEV_UART_Open(number, &params, &status);
    report.Check(status == 0, "open: status " + std::to_string(status));
    // A null handle and INVALID_HANDLE_VALUE both count as failure; callers get nullptr for
    // either.
    const bool usable = port != nullptr && port != INVALID_HANDLE_VALUE;
    report.Check(usable, "open: a usable handle");
    return usable ? port : nullptr;
}

// A missing argument gives 0; text that is no number makes std::stol throw.
std::int32_t PortNumber(const Arguments& args, std::size_t index) {
    return index < args.size() ? static_cast<std::int32_t>(std::stol(args[index])) : 0;
}

}  // namespace testsupport
