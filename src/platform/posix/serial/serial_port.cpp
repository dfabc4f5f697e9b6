#include "platform/posix/serial/serial_port.h"

#include "platform/posix/base/descriptors.h"
#include "platform/posix/base/errors.h"
#include "platform/posix/base/open_objects.h"
#include "platform/posix/kernel/kernel.h"
#include "platform/posix/serial/comm_state.h"
#include "platform/posix/serial/line_driver.h"
#include "platform/posix/serial/modem_lines.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unordered_map>
#include <utility>

namespace posix {
namespace {

// What a write that the close ended left in the output queue. Windows drops it; a tty's last
// close would wait for it to go out, up to the driver's closing wait (30 s on a UART whose
// flow control holds it). Only a queue that holds bytes is flushed: a pseudo-terminal counts
// none, and flushing it would take from its master what the peer has not read yet. True when
// the driver still holds output after the flush (USB transfers in flight, which a flush does
// not end on cdc_acm).
bool DropUnsentOutput(int fd) {
    int queued = 0;
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return false;
    ::tcflush(fd, TCOFLUSH);
    return ::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0;
}

// The ports of this load, by descriptor, under the handle tables' one lock.
std::unordered_map<int, std::shared_ptr<SerialPort>> openPorts;

std::shared_ptr<SerialPort> FindOpen(HANDLE handle) {
    const auto lock = LockOpenObjects();
    const auto found = openPorts.find(DescriptorOf(handle));
    return found == openPorts.end() ? nullptr : found->second;
}

}  // namespace

HANDLE SerialPort::Open(const std::string& path, DWORD& error) {
    UniqueFd tty(OpenOffStandardStreams(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    kernel::LineAttributes device{};
    if (!tty.Valid() || !kernel::ReadLineAttributes(tty.Get(), device)) {
        error = WindowsErrorFromErrno(errno);
        return nullptr;
    }
    UniqueFd wake = kernel::OpenWakeDescriptor();
    if (!wake.Valid()) {
        error = WindowsErrorFromErrno(errno);
        return nullptr;
    }
    auto port = std::make_shared<SerialPort>(std::move(tty), std::move(wake));
    error = port->exclusive_.Take(port->tty_.Get());
    if (error != ERROR_SUCCESS) return nullptr;
    if (!kernel::WriteLineAttributes(port->tty_.Get(), OpeningLine(device))) {
        error = WindowsErrorFromErrno(errno);
        return nullptr;
    }
    port->kept_ = InitialKept(device, ReadModemLines(port->tty_.Get()));
    const HANDLE handle = port->Handle();
    {
        const auto lock = LockOpenObjects();
        openPorts.emplace(port->tty_.Get(), port);
    }
    port->handedOut_ = true;
    return handle;
}

std::shared_ptr<SerialPort> SerialPort::Find(HANDLE handle) { return FindOpen(handle); }

bool SerialPort::Close(HANDLE handle) {
    std::shared_ptr<SerialPort> port = FindOpen(handle);
    if (!port) return CloseLeftOpen(handle);
    // A port's requests end, and it lets go of the tty, before its handle goes: a waiter
    // finds either the port or its abandoned request, never neither, however close it comes
    // to the close; and a handle that names no port of the table names none that is still
    // held, or still being closed, here. Another thread's close may have come first.
    if (!port->requests_.End(handle)) return false;
    const int detach = port->Shutdown(port->requests_.WaitIdle());
    {
        const auto lock = LockOpenObjects();
        openPorts.erase(DescriptorOf(handle));
    }
    // Only once the handle is gone: the descriptor's number is free for the next port after it.
    if (detach >= 0) kernel::CloseDetached(detach);
    return true;
}

SerialPort::SerialPort(UniqueFd tty, UniqueFd wake) : tty_(std::move(tty)), requests_(std::move(wake)) {}

SerialPort::~SerialPort() {
    if (handedOut_ && !requests_.ClosedHere()) {
        tty_.Release();
        return;
    }
    if (tty_.Valid()) exclusive_.Release(tty_.Get());
}

DWORD SerialPort::SetQueues(DWORD, DWORD) {
    // Sizes are advisory on Windows too, and a tty's buffers are sized by its driver.
    return requests_.WhileOpen([] { return ERROR_SUCCESS; });
}

DWORD SerialPort::ReadState(DCB& dcb) {
    return requests_.WhileOpen([&] {
        kernel::LineAttributes line{};
        if (!kernel::ReadLineAttributes(tty_.Get(), line)) return WindowsErrorFromErrno(errno);
        dcb = DcbFromLine(line, kept_);
        return ERROR_SUCCESS;
    });
}

DWORD SerialPort::WriteState(const DCB& dcb) {
    return requests_.WhileOpen([&] {
        if (!DcbIsValid(dcb) || !DcbCanBeCarriedOut(dcb)) return ERROR_INVALID_PARAMETER;
        const int fd = tty_.Get();
        kernel::LineAttributes before{};
        if (!kernel::ReadLineAttributes(fd, before)) return WindowsErrorFromErrno(errno);
        // Refused before the line is touched: the driver would take it and run something else.
        if (!DriverRuns(dcb, kernel::ReadLineDriver(fd), before)) return ERROR_INVALID_PARAMETER;
        const kernel::LineAttributes asked = LineFromDcb(dcb, before);
        if (!kernel::WriteLineAttributes(fd, asked)) return WindowsErrorFromErrno(errno);
        kernel::LineAttributes after{};
        DWORD failure = ERROR_SUCCESS;
        if (!kernel::ReadLineAttributes(fd, after)) failure = WindowsErrorFromErrno(errno);
        else if (!LineTaken(asked, after)) failure = ERROR_INVALID_PARAMETER;
        else {
            failure = kernel::ChangeRtsToggle(fd, dcb.fRtsControl == RTS_CONTROL_TOGGLE, [&] {
                const int e = ApplyModemLines(fd, ModemLinesFromDcb(dcb));
                return e != 0 ? WindowsErrorFromErrno(e) : ERROR_SUCCESS;
            });
        }
        if (failure != ERROR_SUCCESS) {
            kernel::WriteLineAttributes(fd, before);
            return failure;
        }
        kept_ = dcb;
        return ERROR_SUCCESS;
    });
}

int SerialPort::Shutdown(bool endedWrite) {
    // Only what this process's own write left: another holder's output is not this close's.
    const bool kept = endedWrite && DropUnsentOutput(tty_.Get());
    exclusive_.Release(tty_.Get());
    // What the driver still keeps would hold the last close for its closing wait.
    return kept ? tty_.Release() : -1;
}

bool SerialPort::CloseLeftOpen(HANDLE handle) {
    const int fd = DescriptorOf(handle);
    if (fd < 0) return false;
    // A port of this load is in the table until its close has let it go, and one of an
    // earlier load keeps the lock that this process took through this very descriptor.
    if (!kernel::ExclusiveUse::HeldThrough(fd)) return false;
    kernel::ExclusiveUse::ReleaseLeft(fd);
    ::close(fd);
    return true;
}

}  // namespace posix
