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
    // A port's requests are ended before its handle goes, so that a waiter finds either the
    // port or its abandoned request, never neither, however close it comes to the close.
    // (Holding the object keeps its handle from naming another meanwhile.)
    std::shared_ptr<posix::Object> found = posix::Find(object);
    if (found && found->GetKind() == posix::Object::Kind::Port) {
        std::static_pointer_cast<posix::SerialPort>(found)->EndRequests();
    }
    std::shared_ptr<posix::Object> closed = posix::Unregister(object);
    found.reset();
    // Another thread's close of the same handle may have come first.
    if (!closed) return posix::Fail(ERROR_INVALID_HANDLE);
    switch (closed->GetKind()) {
        case posix::Object::Kind::Port:
            std::static_pointer_cast<posix::SerialPort>(closed)->Shutdown();
            break;
        case posix::Object::Kind::Event: {
            std::shared_ptr<posix::Event> event = std::static_pointer_cast<posix::Event>(closed);
            closed.reset();  // so that the event is recycled, held nowhere else
            posix::Event::Recycle(std::move(event));
            break;
        }
        case posix::Object::Kind::Stream:
            // The descriptor stays with the runtime, whose streams still use it.
            break;
    }
    return TRUE;
}

DWORD GetLastError() { return posix::LastErrorCode(); }

}  // namespace platform
