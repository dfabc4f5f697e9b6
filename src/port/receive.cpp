/*
 * Performs one blocking read on an overlapped handle and hands the bytes to the caller. The
 * request is started, waited for through its own event, checked for convertibility and followed by
 * a pause; only then is the output vector touched. A failure or an aborted request therefore
 * leaves the vector as it was.
 */
#include "port/receive.h"

#include "platform/api.h"
#include "port/completion_event.h"

#include <algorithm>

namespace port {
namespace {

constexpr DWORD kReadBytes = 1024;
constexpr int kCheckUnits = 1024;
// Readers pace themselves by this; hosts rely on it as part of the call's contract.
constexpr DWORD kPauseAfterReadMs = 1000;

}  // namespace

std::int32_t Receive(HANDLE handle, std::vector<unsigned char>* bytes) {
    // Done before the request starts, so a failure here raises with no read outstanding.
    if (!platform::SetConsoleMode(platform::GetStdHandle(STD_OUTPUT_HANDLE),
                                  ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT)) {
        throw wexception(QEV_W("Failed to set console mode for stdout. GetLastError() = 0x%x"),
                         platform::GetLastError());
    }
    CompletionEvent event;

    // Zeroed because a serial port has no file position. It shares this frame with the buffer, so
    // the function must not leave while the request is pending.
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.Get();
    unsigned char buffer[kReadBytes];
    DWORD received = 0;
    if (!platform::ReadFile(handle, buffer, kReadBytes, &received, &overlapped)) {
        // Saved before the event is closed, since closing it may change the thread's last error.
        const DWORD code = platform::GetLastError();
        if (code != ERROR_IO_PENDING) {
            event.Close();
            if (code == ERROR_OPERATION_ABORTED) return 0;
            throw wexception(QEV_W("Failed to read from serial device. (GetLastError = 0x%x)"), code);
        }
    }
    // Runs even when ReadFile finished at once, so both paths take their count from here.
    if (!platform::GetOverlappedResult(handle, &overlapped, &received, TRUE)) {
        const DWORD code = platform::GetLastError();
        event.Close();
        if (code == ERROR_OPERATION_ABORTED) return 0;
        throw wexception(QEV_W("GetOverlappedResult() for ReadFile() failed. (GetLastError() = 0x%x)"), code);
    }
    // Never trust a count beyond what was asked for.
    received = std::min<DWORD>(received, kReadBytes);

    // Only whether the bytes convert counts; the converted text is not used.
    WCHAR check[kCheckUnits];
    // An empty read has nothing to convert, so the conversion returns 0 and this raises too.
    if (platform::MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, reinterpret_cast<const char*>(buffer),
                                      static_cast<int>(received), check, kCheckUnits) == 0) {
        event.Close();
        throw wexception(QEV_W("Failed to convert string to unicode. (GetLastError() = 0x%x)"),
                         platform::GetLastError());
    }

    // Only a successful read is paced; aborted and failed ones leave earlier.
    platform::Sleep(kPauseAfterReadMs);
    event.Close();
    for (DWORD i = 0; i < received; ++i) bytes->push_back(buffer[i]);
    return 0;
}

}  // namespace port
