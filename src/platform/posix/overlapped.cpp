// Overlapped requests: CreateEventW makes their completion signal, ReadFile and WriteFile
// start one, GetOverlappedResult waits for it; and Sleep.
#include "platform/api.h"
#include "platform/posix/base/errors.h"
#include "platform/posix/base/event.h"
#include "platform/posix/requests/abandoned_requests.h"
#include "platform/posix/serial/serial_port.h"

#include <cerrno>
#include <ctime>
#include <new>

namespace platform {
namespace {

using posix::SerialPort;

// Null with the last-error value set when the request cannot start.
std::shared_ptr<SerialPort> Prepare(HANDLE port, const void* buffer, DWORD size, DWORD* done,
                                    const OVERLAPPED* overlapped) {
    std::shared_ptr<SerialPort> found = SerialPort::Find(port);
    if (!found) return posix::Fail(ERROR_INVALID_HANDLE, nullptr);
    // Ports are opened for overlapped use only, where every request needs its OVERLAPPED.
    if (overlapped == nullptr) return posix::Fail(ERROR_INVALID_PARAMETER, nullptr);
    if (buffer == nullptr && size > 0) return posix::Fail(ERROR_NOACCESS, nullptr);
    if (overlapped->hEvent != nullptr && !posix::IsEvent(overlapped->hEvent)) {
        return posix::Fail(ERROR_INVALID_HANDLE, nullptr);
    }
    if (done != nullptr) *done = 0;
    return found;
}

BOOL Started(DWORD error) { return posix::Fail(error == ERROR_SUCCESS ? ERROR_IO_PENDING : error); }

}  // namespace

HANDLE CreateEventW(SECURITY_ATTRIBUTES*, BOOL, BOOL, const WCHAR* name) {
    // A named event is shared between processes on Windows; there is nothing to share it with.
    if (name != nullptr) return posix::Fail<HANDLE>(ERROR_NOT_SUPPORTED, nullptr);
    try {
        return posix::CreateEvent();
    } catch (const std::bad_alloc&) {
        return posix::Fail<HANDLE>(ERROR_NOT_ENOUGH_MEMORY, nullptr);
    }
}

BOOL ReadFile(HANDLE port, void* buffer, DWORD toRead, DWORD* read, OVERLAPPED* overlapped) {
    const std::shared_ptr<SerialPort> p = Prepare(port, buffer, toRead, read, overlapped);
    if (!p) return FALSE;
    return Started(p->Requests().StartRead(overlapped, static_cast<unsigned char*>(buffer), toRead));
}

BOOL WriteFile(HANDLE port, const void* buffer, DWORD toWrite, DWORD* written, OVERLAPPED* overlapped) {
    const std::shared_ptr<SerialPort> p = Prepare(port, buffer, toWrite, written, overlapped);
    if (!p) return FALSE;
    return Started(p->Requests().StartWrite(overlapped, static_cast<const unsigned char*>(buffer), toWrite));
}

BOOL GetOverlappedResult(HANDLE port, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait) {
    if (overlapped == nullptr) return posix::Fail(ERROR_INVALID_PARAMETER);
    std::shared_ptr<SerialPort> p = SerialPort::Find(port);
    using Completion = posix::PortRequests::Completion;
    Completion c{Completion::State::Unknown, {0, ERROR_SUCCESS}};
    if (p) c = p->Await(overlapped, wait != FALSE);
    if (c.state == Completion::State::Unknown) {
        if (posix::TakeAbandoned(port, overlapped)) c = {Completion::State::Finished, {0, ERROR_OPERATION_ABORTED}};
        else return posix::Fail(p ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    }
    if (c.state == Completion::State::Incomplete) return posix::Fail(ERROR_IO_INCOMPLETE);
    if (transferred != nullptr) *transferred = c.transfer.count;
    if (c.transfer.error != ERROR_SUCCESS) return posix::Fail(c.transfer.error);
    return TRUE;
}

// The pause ends at its deadline, taken once before it starts: a sleep to an absolute time
// adds nothing when a signal wakes it early.
void Sleep(DWORD milliseconds) {
    timespec deadline{};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    const long long ns =
        static_cast<long long>(deadline.tv_nsec) + static_cast<long long>(milliseconds % 1000) * 1000000;
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000 + ns / 1000000000);
    deadline.tv_nsec = static_cast<long>(ns % 1000000000);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

}  // namespace platform
