// An open serial port: the tty held for exclusive use and its settings, with what the line
// does not hold of them; its requests are in requests/port_requests.h.
#pragma once

#include "platform/posix/base/handles.h"
#include "platform/posix/base/unique_fd.h"
#include "platform/posix/kernel/kernel.h"
#include "platform/posix/requests/port_requests.h"
#include "platform/types.h"

#include <memory>
#include <string>

namespace posix {

class SerialPort {
public:
    // Opens the device node, takes it for exclusive use and makes its line binary, and
    // returns the handle that finds the port from now until its close; null with the Windows
    // code in `error` when that fails. Throws std::bad_alloc.
    static HANDLE Open(const std::string& path, DWORD& error);

    // The open port behind a handle; null for any other value.
    static std::shared_ptr<SerialPort> Find(HANDLE handle);

    // CloseHandle of a port's handle: ends its requests, lets go of the tty and of the
    // handle. A handle that names no port of this load closes the port when it is one that
    // this process opened through an earlier load of the library and left open at its
    // unload, which a Windows handle outlives. False for any other value, and for a port
    // that another thread's close took first.
    static bool Close(HANDLE handle);

    SerialPort(UniqueFd tty, UniqueFd wake);
    // A port never closed (the library unloaded, or the process ends, with its handle open)
    // leaves its tty open and held: the handle stays the host's, as on Windows, and no
    // later port can take its handle's value until Close closes it.
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    HANDLE Handle() const { return DescriptorHandle(tty_.Get()); }

    // Each returns ERROR_SUCCESS or the Windows code of the failure.
    DWORD SetQueues(DWORD input, DWORD output);  // advisory: nothing to carry out
    DWORD ReadState(DCB& dcb);
    DWORD WriteState(const DCB& dcb);  // changes nothing when it fails

    // The requests started on the port, to be performed on its tty.
    PortRequests& Requests() { return requests_; }
    PortRequests::Completion Await(OVERLAPPED* overlapped, bool wait) {
        return requests_.Await(tty_.Get(), overlapped, wait);
    }

private:
    // Close, after the requests ended: lets go of the tty for the next open. Returns the
    // descriptor that Close must close without waiting for the driver (see kernel.h's
    // CloseDetached) when the driver still keeps output of a write the close cut short, -1
    // otherwise.
    int Shutdown(bool endedWrite);
    static bool CloseLeftOpen(HANDLE handle);

    UniqueFd tty_;
    kernel::ExclusiveUse exclusive_;
    bool handedOut_ = false;  // Open succeeded: the handle is the caller's until CloseHandle
    DCB kept_{};  // what the line does not hold of the block; under the requests' lock
    PortRequests requests_;
};

}  // namespace posix
