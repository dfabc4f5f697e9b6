// Opening and closing: CreateFileW for serial device nodes, CloseHandle for every object, and
// the last-error value every failing call leaves.
#include "platform/api.h"
#include "platform/posix/base/errors.h"
#include "platform/posix/base/event.h"
#include "platform/posix/base/handles.h"
#include "platform/posix/base/utf.h"
#include "platform/posix/serial/serial_port.h"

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
        std::shared_ptr<posix::SerialPort> port = posix::SerialPort::Open(path, error);
        if (!port) return posix::Fail(error, INVALID_HANDLE_VALUE);
        return posix::Register(std::move(port));
    } catch (const std::bad_alloc&) {
        return posix::Fail(ERROR_NOT_ENOUGH_MEMORY, INVALID_HANDLE_VALUE);
    }
}

BOOL CloseHandle(HANDLE object) {
    std::shared_ptr<posix::Object> found = posix::Find(object);
    if (!found) {
        return posix::SerialPort::CloseLeftOpen(object) ? TRUE : posix::Fail(ERROR_INVALID_HANDLE);
    }
    if (found->GetKind() == posix::Object::Kind::Port) {
        // A port's requests end, and it lets go of the tty, before its handle goes: a waiter
        // finds either the port or its abandoned request, never neither, however close it
        // comes to the close; and a handle that names no port of the registry names none
        // that is still held, or still being closed, here.
        auto port = std::static_pointer_cast<posix::SerialPort>(std::move(found));
        // Another thread's close of the same handle may have come first.
        if (!port->EndRequests()) return posix::Fail(ERROR_INVALID_HANDLE);
        port->Shutdown();
        posix::Unregister(object);
        return TRUE;
    }
    found.reset();
    std::shared_ptr<posix::Object> closed = posix::Unregister(object);
    if (!closed) return posix::Fail(ERROR_INVALID_HANDLE);
    if (closed->GetKind() == posix::Object::Kind::Event) {
        std::shared_ptr<posix::Event> event = std::static_pointer_cast<posix::Event>(closed);
        closed.reset();  // so that the event is recycled, held nowhere else
        posix::Event::Recycle(std::move(event));
    }
    // A stream's descriptor stays with the runtime, whose streams still use it.
    return TRUE;
}

DWORD GetLastError() { return posix::LastErrorCode(); }

}  // namespace platform
