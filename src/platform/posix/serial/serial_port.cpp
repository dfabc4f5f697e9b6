#include "platform/posix/serial/serial_port.h"

#include "platform/posix/base/errors.h"
#include "platform/posix/serial/abandoned_requests.h"
#include "platform/posix/serial/comm_state.h"
#include "platform/posix/serial/line_attributes.h"
#include "platform/posix/serial/modem_lines.h"
#include "platform/posix/serial/rts_toggle.h"
#include "platform/posix/serial/wake_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/ioctl.h>
#include <termios.h>
#include <utility>

namespace posix {
namespace {

// What a write that the close ended left in the output queue. Windows drops it; a tty's last
// close would wait for it to go out, up to the driver's closing wait (30 s on a UART whose
// flow control holds it). Only a queue that holds bytes is flushed: a pseudo-terminal counts
// none, and flushing it would take from its master what the peer has not read yet.
void DropUnsentOutput(int fd) {
    int queued = 0;
    if (::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0) ::tcflush(fd, TCOFLUSH);
}

}  // namespace

std::shared_ptr<SerialPort> SerialPort::Open(const std::string& path, DWORD& error) {
    UniqueFd tty(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    LineAttributes device{};
    if (!tty.Valid() || !ReadLineAttributes(tty.Get(), device)) {
        error = WindowsErrorFromErrno(errno);
        return nullptr;
    }
    UniqueFd wake = OpenWakeDescriptor();
    if (!wake.Valid()) {
        error = WindowsErrorFromErrno(errno);
        return nullptr;
    }
    auto port = std::make_shared<SerialPort>(std::move(tty), std::move(wake));
    error = port->exclusive_.Take(port->tty_.Get());
    if (error != ERROR_SUCCESS) return nullptr;
    if (!WriteLineAttributes(port->tty_.Get(), BinaryLine(device))) {
        error = WindowsErrorFromErrno(errno);
        return nullptr;
    }
    port->kept_ = InitialKept(device, ReadModemLines(port->tty_.Get()));
    port->handedOut_ = true;
    return port;
}

SerialPort::SerialPort(UniqueFd tty, UniqueFd wake)
    : Object(kKind, DescriptorHandle(tty.Get())), tty_(std::move(tty)), wake_(std::move(wake)) {}

SerialPort::~SerialPort() {
    if (handedOut_ && !closed_) {
        tty_.Release();
        return;
    }
    exclusive_.Release(tty_.Get());
}

DWORD SerialPort::SetQueues(DWORD, DWORD) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return ERROR_INVALID_HANDLE;
    // Sizes are advisory on Windows too, and a tty's buffers are sized by its driver.
    return ERROR_SUCCESS;
}

DWORD SerialPort::ReadState(DCB& dcb) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return ERROR_INVALID_HANDLE;
    LineAttributes line{};
    if (!ReadLineAttributes(tty_.Get(), line)) return WindowsErrorFromErrno(errno);
    dcb = DcbFromLine(line, kept_);
    return ERROR_SUCCESS;
}

DWORD SerialPort::WriteState(const DCB& dcb) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return ERROR_INVALID_HANDLE;
    if (!DcbIsValid(dcb) || !DcbCanBeCarriedOut(dcb)) return ERROR_INVALID_PARAMETER;
    const int fd = tty_.Get();
    LineAttributes before{};
    if (!ReadLineAttributes(fd, before)) return WindowsErrorFromErrno(errno);
    const LineAttributes asked = LineFromDcb(dcb, before);
    if (!WriteLineAttributes(fd, asked)) return WindowsErrorFromErrno(errno);
    LineAttributes after{};
    DWORD failure = ERROR_SUCCESS;
    if (!ReadLineAttributes(fd, after)) failure = WindowsErrorFromErrno(errno);
    else if (!LineTaken(asked, after)) failure = ERROR_INVALID_PARAMETER;
    else {
        failure = ChangeRtsToggle(fd, dcb.fRtsControl == RTS_CONTROL_TOGGLE, [&] {
            const int e = ApplyModemLines(fd, ModemLinesFromDcb(dcb));
            return e != 0 ? WindowsErrorFromErrno(e) : ERROR_SUCCESS;
        });
    }
    if (failure != ERROR_SUCCESS) {
        WriteLineAttributes(fd, before);
        return failure;
    }
    kept_ = dcb;
    return ERROR_SUCCESS;
}

DWORD SerialPort::SetTimeouts(const COMMTIMEOUTS& timeouts) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return ERROR_INVALID_HANDLE;
    if (!TimeoutsAreValid(timeouts)) return ERROR_INVALID_PARAMETER;
    timeouts_ = timeouts;
    return ERROR_SUCCESS;
}

std::vector<SerialPort::Request>::iterator SerialPort::FindRequest(const OVERLAPPED* overlapped) {
    return std::find_if(requests_.begin(), requests_.end(),
                        [&](const Request& r) { return r.overlapped == overlapped; });
}

DWORD SerialPort::StartRead(OVERLAPPED* overlapped, unsigned char* into, DWORD size) {
    return Start({overlapped, false, into, nullptr, size, {}, false});
}

DWORD SerialPort::StartWrite(OVERLAPPED* overlapped, const unsigned char* from, DWORD size) {
    return Start({overlapped, true, nullptr, from, size, {}, false});
}

DWORD SerialPort::Start(Request request) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return ERROR_INVALID_HANDLE;
    // One OVERLAPPED describes one request at a time.
    if (FindRequest(request.overlapped) != requests_.end()) return ERROR_INVALID_PARAMETER;
    request.timeouts = timeouts_;
    const OVERLAPPED* overlapped = request.overlapped;
    try {
        requests_.push_back(std::move(request));
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    ForgetAbandoned(overlapped);
    return ERROR_SUCCESS;
}

SerialPort::Completion SerialPort::Await(OVERLAPPED* overlapped, bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto it = FindRequest(overlapped);
    if (it == requests_.end()) return {Completion::State::Unknown, {0, ERROR_SUCCESS}};
    if (!wait) return {Completion::State::Incomplete, {0, ERROR_IO_INCOMPLETE}};
    // A request has one waiter: a second finds it under way.
    if (it->running) return {Completion::State::Finished, {0, ERROR_INVALID_PARAMETER}};
    it->running = true;
    ++running_;
    // Performed on a copy: the vector may move its elements while the lock is not held.
    const Request request = *it;
    lock.unlock();

    const Transfer transfer = Perform(request);

    lock.lock();
    requests_.erase(FindRequest(overlapped));
    // Only a shutdown waits for the port to fall idle.
    if (--running_ == 0 && closed_) idle_.notify_all();
    return {Completion::State::Finished, transfer};
}

Transfer SerialPort::Perform(const Request& request) {
    std::lock_guard<std::mutex> turn(request.writes ? writeTurn_ : readTurn_);
    if (closed_) return {0, ERROR_OPERATION_ABORTED};
    if (!request.writes) {
        return ReadFromLine(tty_.Get(), wake_.Get(), request.into, request.size, PlanRead(request.timeouts, request.size));
    }
    return WriteToLine(tty_.Get(), wake_.Get(), request.from, request.size, PlanWrite(request.timeouts, request.size));
}

void SerialPort::EndRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return;
    closed_ = true;
    RaiseWake(wake_.Get());
    for (auto it = requests_.begin(); it != requests_.end();) {
        if (it->running) {
            ++it;
            continue;
        }
        Abandon(Handle(), it->overlapped);
        it = requests_.erase(it);
    }
}

void SerialPort::Shutdown() {
    EndRequests();
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] { return running_ == 0; });
    DropUnsentOutput(tty_.Get());
    exclusive_.Release(tty_.Get());
}

}  // namespace posix
