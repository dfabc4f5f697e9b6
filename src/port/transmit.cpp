#include "port/transmit.h"

#include "platform/api.h"
#include "port/completion_event.h"

#include <algorithm>

namespace port {
namespace {

constexpr int kByteBufferSize = 1024;

}  // namespace

std::int32_t Transmit(HANDLE handle, const WCHAR* text, std::int32_t count, std::int32_t* status) {
    // Checked before anything is read: a bad count would take the copy out of bounds.
    if (count < 0 || count > kMaxWriteUnits) {
        throw wexception(QEV_W("Text to send has an invalid length. (count = %d, limit = %d)"), count, kMaxWriteUnits);
    }
    // Only the units that are sent are read; the caller may not own the memory behind them.
    WCHAR staging[kMaxWriteUnits + 1];
    std::copy_n(text, count, staging);
    staging[count] = 0;

    if (!platform::SetConsoleMode(platform::GetStdHandle(STD_INPUT_HANDLE), ENABLE_PROCESSED_INPUT)) {
        throw wexception(QEV_W("Failed to set console mode for stdin. (GetLastError() = 0x%x)"),
                         platform::GetLastError());
    }
    CompletionEvent event;

    char bytes[kByteBufferSize];
    const int converted =
        platform::WideCharToMultiByte(CP_ACP, 0, staging, count, bytes, kByteBufferSize, nullptr, nullptr);
    if (converted == 0) {
        event.Close();
        throw wexception(QEV_W("Failed to convert wide string to ANSI. (GetLastError() = 0x%x)"),
                         platform::GetLastError());
    }

    OVERLAPPED overlapped{};
    overlapped.hEvent = event.Get();
    DWORD written = 0;
    if (!platform::WriteFile(handle, bytes, static_cast<DWORD>(converted), &written, &overlapped) &&
        platform::GetLastError() != ERROR_IO_PENDING) {
        event.Close();
        throw wexception(QEV_W("Write to serial device failed. (GetLastError() = 0x%x)"), platform::GetLastError());
    }
    // A completed write counts as a full success, whatever count it reports.
    if (!platform::GetOverlappedResult(handle, &overlapped, &written, TRUE)) {
        event.Close();
        throw wexception(QEV_W("GetOverlappedResult() for WriteFile() failed. (GetLastError() = 0x%x)"),
                         platform::GetLastError());
    }
    event.Close();
    *status = 0;
    return 1;
}

}  // namespace port
