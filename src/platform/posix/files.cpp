// Opening and closing: CreateFileW for serial device nodes, CloseHandle for every object, and
// the last-error value every failing call leaves.
#include "platform/api.h"
#include "platform/posix/base/errors.h"
#include "platform/posix/base/event.h"
#include "platform/posix/base/handles.h"
#include "platform/posix/base/utf.h"
#include "platform/posix/serial/serial_port.h"
#include "platform/posix/terminal/std_streams.h"

#include <new>
#include <string>

namespace platform {

HANDLE CreateFileW(const WCHAR* fileName, DWORD desiredAccess, DWORD shareMode, SECURITY_ATTRIBUTES*,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE) {
    // A port is opened as a Windows program must open a COM port: for reading and writing,
    // unshared, existing, and here always for overlapped requests.
    if (desiredAccess != (GENERIC_READ | GENERIC_WRITE) || shareMode != 0 || creationDisposition != OPEN_EXISTING ||
        (flagsAndAttributes & FILE_FLAG_OVERLAPPED) == 0) {
        return posix::Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }
    if (fileName == nullptr || *fileName == 0) return posix::Fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    try {
        std::string path;
        // A name with an unpaired surrogate can name no file here.
        if (!posix::Utf16ToUtf8(fileName, true, path)) return posix::Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
        DWORD error = ERROR_SUCCESS;
        const HANDLE port = posix::SerialPort::Open(path, error);
        if (port == nullptr) return posix::Fail(error, INVALID_HANDLE_VALUE);
        return port;
    } catch (const std::bad_alloc&) {
        return posix::Fail(ERROR_NOT_ENOUGH_MEMORY, INVALID_HANDLE_VALUE);
    }
}

BOOL CloseHandle(HANDLE object) {
    const bool closed = posix::DescriptorOf(object) >= 0
                            ? posix::SerialPort::Close(object)
                            : posix::CloseEvent(object) || posix::CloseStandardStream(object);
    return closed ? TRUE : posix::Fail(ERROR_INVALID_HANDLE);
}

DWORD GetLastError() { return posix::LastErrorCode(); }

}  // namespace platform
