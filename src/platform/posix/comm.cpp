// The communication settings of a port: queues, line state and time-outs.
#include "platform/api.h"
#include "platform/posix/base/errors.h"
#include "platform/posix/serial/serial_port.h"

namespace platform {
namespace {

// Turns a port's error code into the BOOL the calls below answer with; Fail is reached only for a
// code other than ERROR_SUCCESS.
BOOL Result(DWORD error) { return error == ERROR_SUCCESS ? TRUE : posix::Fail(error); }

}  // namespace

BOOL SetupComm(HANDLE port, DWORD inQueue, DWORD outQueue) {
    // The shared_ptr keeps the port object alive until this call returns, even if another thread
    // drops its own reference meanwhile.
    std::shared_ptr<posix::SerialPort> p = posix::SerialPort::Find(port);
    if (!p) return posix::Fail(ERROR_INVALID_HANDLE);
    return Result(p->SetQueues(inQueue, outQueue));
}

BOOL GetCommState(HANDLE port, DCB* dcb) {
    std::shared_ptr<posix::SerialPort> p = posix::SerialPort::Find(port);
    if (!p) return posix::Fail(ERROR_INVALID_HANDLE);
    // Checked after the handle, so a call wrong in both reports ERROR_INVALID_HANDLE; past this
    // line the block can be dereferenced.
    if (dcb == nullptr) return posix::Fail(ERROR_INVALID_PARAMETER);
    return Result(p->ReadState(*dcb));
}

BOOL SetCommState(HANDLE port, DCB* dcb) {
    std::shared_ptr<posix::SerialPort> p = posix::SerialPort::Find(port);
    if (!p) return posix::Fail(ERROR_INVALID_HANDLE);
    if (dcb == nullptr) return posix::Fail(ERROR_INVALID_PARAMETER);
    return Result(p->WriteState(*dcb));
}

BOOL SetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) {
    std::shared_ptr<posix::SerialPort> p = posix::SerialPort::Find(port);
    if (!p) return posix::Fail(ERROR_INVALID_HANDLE);
    if (timeouts == nullptr) return posix::Fail(ERROR_INVALID_PARAMETER);
    return Result(p->Requests().SetTimeouts(*timeouts));
}

}  // namespace platform
