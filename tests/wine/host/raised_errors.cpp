// wexception crossing the DLL boundary into the host, caught by class.
#include "expect_raise.h"
#include "scenarios.h"

namespace testsupport {

// Against wine's own cfgmgr32, whose size query is a stub that fails: Open's enumeration
// raises, and leaves the status alone.
int RaiseFromStubEnumeration(Report& report, const Arguments&) {
    const QEV_UART_PARAMS params = LineSettings();
    std::int32_t status = 42;
    ExpectRaise(report, "open", L"Failed to get size of device interface list. (length = 0, cr = 0x13)",
                [&] { QEV_UART_Open(1, &params, &status); });
    report.Check(status == 42, "open: status left at " + std::to_string(status));

    // By value: the host's copy is made by the DLL's copy constructor and owns its text.
    try {
        QEV_UART_Open(1, &params, &status);
        report.Check(false, "open again: raised nothing");
    } catch (const wexception& thrown) {
        const wexception copy(thrown);
        report.Check(std::wstring(copy.what()) == thrown.what() && copy.what() != thrown.what(),
                     "a copy holds the same message in storage of its own");
    }
    return report.ExitCode();
}

// Against the stand-in, whose second port's container id cannot be read: List raises there,
// having printed the first port's block, and the status stays at the 1 it starts from.
int RaiseFromListing(Report& report, const Arguments&) {
    std::int32_t status = 42;
    ExpectRaise(report, "list", L"Failed to get containerId. (cr = 0x25, DeviceInterface = \\\\.\\COM6)",
                [&] { QEV_UART_List(&status); });
    report.Check(status == 1, "list: status " + std::to_string(status));
    return report.ExitCode();
}

// Both I/O paths on the handle that a failed open returns, with a console on both streams.
int RaiseOnInvalidHandle(Report& report, const Arguments&) {
    std::vector<unsigned char> bytes = {1, 2, 3};
    ExpectRaise(report, "read", L"Failed to read from serial device. (GetLastError = 0x6)",
                [&] { QEV_UART_Read(INVALID_HANDLE_VALUE, &bytes); });
    report.Check(bytes == std::vector<unsigned char>{1, 2, 3}, "read: the vector is unchanged");

    std::int32_t status = 42;
    ExpectRaise(report, "write", L"Write to serial device failed. (GetLastError() = 0x6)",
                [&] { QEV_UART_Write(INVALID_HANDLE_VALUE, L"x", 1, &status); });
    ExpectRaise(report, "write of nothing", L"Failed to convert wide string to ANSI. (GetLastError() = 0x57)",
                [&] { QEV_UART_Write(INVALID_HANDLE_VALUE, L"", 0, &status); });
    report.Check(status == 42, "write: status left at " + std::to_string(status));
    return report.ExitCode();
}

// Standard input and output are pipes: reading needs a console on stdout, writing on stdin,
// and each refuses before it touches the port.
int RaiseWithoutConsole(Report& report, const Arguments&) {
    std::vector<unsigned char> bytes;
    ExpectRaise(report, "read", L"Failed to set console mode for stdout. GetLastError() = 0x6",
                [&] { QEV_UART_Read(INVALID_HANDLE_VALUE, &bytes); });
    std::int32_t status = 42;
    ExpectRaise(report, "write", L"Failed to set console mode for stdin. (GetLastError() = 0x6)",
                [&] { QEV_UART_Write(INVALID_HANDLE_VALUE, L"x", 1, &status); });
    return report.ExitCode();
}

}  // namespace testsupport
