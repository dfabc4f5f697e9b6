#include "port/open.h"

#include "discovery/enumeration.h"
#include "messages/console.h"
#include "platform/api.h"
#include "port/param_mask.h"

namespace port {
namespace {

constexpr DWORD kQueueBytes = 512;
constexpr DWORD kReadIntervalMs = 10;

}  // namespace

HANDLE OpenPort(discovery::PortTable& table, std::int32_t portNumber, const QEV_UART_PARAMS* params,
                std::int32_t* status) {
    const QEV_UART_PARAMS record = *params;
    discovery::EnumerateComPorts(table);

    if (portNumber < 1 || static_cast<std::size_t>(portNumber) > table.Count()) {
        messages::PrintWide(QEV_W("\nInvalid Port Number provided\n"));
        *status = 1;
        return nullptr;
    }
    const WString& path = table.At(static_cast<std::size_t>(portNumber) - 1);
    messages::PrintWide(QEV_W("Opening port '%s'\n"), {path.c_str()});

    // A failure is printed and the next step still runs, on whatever handle the open gave.
    HANDLE handle = platform::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
    // Each code is taken right after its failing call: writing a line may change the thread's
    // last error (a runtime may, probing a redirected standard output), and the line must name
    // the failure, not the write.
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = platform::GetLastError();
        messages::StreamLine({QEV_W("Failed to open handle to serial device.")});
        messages::StreamLine({QEV_W("DevicePath = "), path.c_str(), QEV_W(", GetLastError() = "), code});
    }

    if (!platform::SetupComm(handle, kQueueBytes, kQueueBytes)) {
        messages::StreamLine({QEV_W("SetupComm() failed. (GetLastError() = "), platform::GetLastError(), QEV_W(").")});
    }

    // Should the read fail, the merge below still needs a defined block to start from.
    DCB current{};
    current.DCBlength = sizeof(DCB);
    if (!platform::GetCommState(handle, &current)) {
        const DWORD code = platform::GetLastError();
        messages::StreamLine({QEV_W("GetCommState() failed. Failed to get current device configuration.")});
        messages::StreamLine({QEV_W("GetLastError() = "), code});
    }

    PrintMaskEcho(record);
    DCB merged = ApplyParamMask(current, record);

    if (!platform::SetCommState(handle, &merged)) {
        const DWORD code = platform::GetLastError();
        messages::StreamLine({QEV_W("SetCommState() failed. Failed to set device to desired configuration.")});
        messages::StreamLine({QEV_W("GetLastError() = "), code});
    }

    // The receive path relies on these: wait for the first byte without limit, then end the
    // read 10 ms after the last one.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = kReadIntervalMs;
    if (!platform::SetCommTimeouts(handle, &timeouts)) {
        messages::StreamLine(
            {QEV_W("SetCommTimeouts failed. (GetLastError() = "), platform::GetLastError(), QEV_W(" ).")});
    }

    DCB readBack{};
    readBack.DCBlength = sizeof(DCB);
    if (!platform::GetCommState(handle, &readBack)) {
        messages::StreamLine(
            {QEV_W("Failed to get current comm state. (GetLastError() = "), platform::GetLastError(), QEV_W(" ).")});
    }

    *status = 0;
    return handle;
}

}  // namespace port
