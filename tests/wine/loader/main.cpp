// Loads the DLL at run time as a host that knows only the export names would, then unloads
// and loads it again: the port table starts empty after each load.
// usage: qev-wine-loader RESULT-FILE PORTS, with PORTS the number of ports the stand-in
// configuration manager reports.
#include "QEV_SDK_Uart.h"
#include "report.h"

#include <windows.h>

#include <string>

namespace {

using testsupport::Report;

template <class Function>
Function Export(Report& report, HMODULE library, const char* name) {
    const FARPROC address = GetProcAddress(library, name);
    report.Check(address != nullptr, std::string("export ") + name);
    return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

int Run(Report& report, std::int32_t ports) {
    HMODULE library = LoadLibraryW(L"QEV_SDK_Uart.dll");
    if (!report.Check(library != nullptr, "load")) return testsupport::kFailed;

    const auto getVersion =
        Export<decltype(&QEV_Uart_GetLibraryVersion)>(report, library, "QEV_Uart_GetLibraryVersion");
    const auto list = Export<decltype(&QEV_UART_List)>(report, library, "QEV_UART_List");
    Export<decltype(&QEV_UART_Open)>(report, library, "QEV_UART_Open");
    Export<decltype(&QEV_UART_Read)>(report, library, "QEV_UART_Read");
    Export<decltype(&QEV_UART_Write)>(report, library, "QEV_UART_Write");
    Export<decltype(&QEV_UART_Close)>(report, library, "QEV_UART_Close");
    if (report.ExitCode() != testsupport::kPassed) return testsupport::kFailed;

    // Exactly two bytes are written.
    std::uint16_t version[2] = {0, 0xBEEF};
    std::int32_t status = -1;
    getVersion(&version[0], &status);
    report.Check(version[0] == 0x0600 && version[1] == 0xBEEF && status == 0, "version 0x0600, status 0");

    status = -1;
    list(&status);
    report.Check(status == 0, "list: status " + std::to_string(status));
    std::fflush(stdout);

    report.Check(FreeLibrary(library) != 0 && GetModuleHandleW(L"QEV_SDK_Uart.dll") == nullptr, "unload");
    library = LoadLibraryW(L"QEV_SDK_Uart.dll");
    if (!report.Check(library != nullptr, "load again")) return testsupport::kFailed;

    // Had the listing's entries survived, Open's own enumeration would take the table to twice
    // the ports and this number would name an entry.
    const auto open = Export<decltype(&QEV_UART_Open)>(report, library, "QEV_UART_Open");
    const QEV_UART_PARAMS params{};
    status = -1;
    const HANDLE port = open(ports + 1, &params, &status);
    report.Check(port == nullptr && status == 1, "after the reload, port " + std::to_string(ports + 1) +
                                                     " names no entry: status " + std::to_string(status));
    std::fflush(stdout);
    report.Check(FreeLibrary(library) != 0, "unload again");
    return report.ExitCode();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) return testsupport::kUsage;
    Report report(argv[1]);
    return Run(report, static_cast<std::int32_t>(std::stol(argv[2])));
}
