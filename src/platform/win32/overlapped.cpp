// Overlapped requests, their events and the pause after a read, straight from the system.
#include "platform/api.h"

namespace platform {

// With manualReset the event stays signalled until reset, so a wait cannot use up the completion.
HANDLE CreateEventW(SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, const WCHAR* name) {
    return ::CreateEventW(attributes, manualReset, initialState, name);
}

// FALSE with ERROR_IO_PENDING means the request is still running: buffer and overlapped must stay
// valid until it ends.
BOOL ReadFile(HANDLE port, void* buffer, DWORD toRead, DWORD* read, OVERLAPPED* overlapped) {
    return ::ReadFile(port, buffer, toRead, read, overlapped);
}

BOOL WriteFile(HANDLE port, const void* buffer, DWORD toWrite, DWORD* written, OVERLAPPED* overlapped) {
    return ::WriteFile(port, buffer, toWrite, written, overlapped);
}

// With wait TRUE this blocks until the request finishes.
BOOL GetOverlappedResult(HANDLE port, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait) {
    return ::GetOverlappedResult(port, overlapped, transferred, wait);
}

void Sleep(DWORD milliseconds) { ::Sleep(milliseconds); }

}  // namespace platform
