#include "platform/posix/serial/serial_port.h"

#include "platform/posix/base/errors.h"
#include "platform/posix/serial/comm_state.h"
#include "platform/posix/serial/line_attributes.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <linux/serial.h>
#include <new>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace posix {
namespace {

struct Abandoned {
    HANDLE port;
    const OVERLAPPED* overlapped;
};

struct AbandonedList {
    std::mutex mutex;
    std::vector<Abandoned> requests;
    std::atomic<bool> any{false};  // lets every request but those after a close pass by the lock
};

AbandonedList& TheAbandoned() {
    static AbandonedList list;
    return list;
}

void Abandon(HANDLE port, const OVERLAPPED* overlapped) {
    AbandonedList& a = TheAbandoned();
    std::lock_guard<std::mutex> lock(a.mutex);
    try {
        a.requests.push_back({port, overlapped});
        a.any.store(true);
    } catch (const std::bad_alloc&) {
        // Without memory the request is forgotten: waiting for it reports a closed handle.
    }
}

// An OVERLAPPED that starts a new request no longer speaks of an old, closed port.
void ForgetAbandoned(const OVERLAPPED* overlapped) {
    AbandonedList& a = TheAbandoned();
    if (!a.any.load()) return;
    std::lock_guard<std::mutex> lock(a.mutex);
    a.requests.erase(std::remove_if(a.requests.begin(), a.requests.end(),
                                    [&](const Abandoned& r) { return r.overlapped == overlapped; }),
                     a.requests.end());
    a.any.store(!a.requests.empty());
}

// The tty's RS-485 settings; false when it has none at all (a pseudo-terminal, a USB
// adapter). A UART reports them even where its driver cannot switch the mode on, which only
// TIOCSRS485 tells.
bool ReadRs485(int fd, serial_rs485& settings) {
    settings = {};
    return ::ioctl(fd, TIOCGRS485, &settings) == 0;
}

bool RtsToggles(const serial_rs485& settings) {
    return (settings.flags & SER_RS485_ENABLED) != 0 && (settings.flags & SER_RS485_RTS_ON_SEND) != 0;
}

ModemLines ReadModemLines(int fd) {
    serial_rs485 rs485{};
    const bool toggle = ReadRs485(fd, rs485) && RtsToggles(rs485);
    int bits = 0;
    // A pseudo-terminal, for one, has no modem lines and refuses the request.
    if (::ioctl(fd, TIOCMGET, &bits) != 0) return {false, false, false, toggle};
    return {true, (bits & TIOCM_DTR) != 0, (bits & TIOCM_RTS) != 0, toggle};
}

// RTS toggle is the driver's RS-485 mode: switched on when the block asks for it (refused
// where the driver has no such mode), and off otherwise, where an earlier user left it on,
// so that the line does what the block says. `now` is what ReadRs485 read of the tty just
// before, and `hasSettings` its answer. Windows code of the failure, or 0.
DWORD ApplyRtsToggle(int fd, bool toggle, bool hasSettings, const serial_rs485& now) {
    if (!toggle && (!hasSettings || !(now.flags & SER_RS485_ENABLED))) return ERROR_SUCCESS;
    if (toggle && !hasSettings) return ERROR_INVALID_PARAMETER;
    serial_rs485 asked = now;
    asked.flags &= ~static_cast<std::uint32_t>(SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND | SER_RS485_RTS_AFTER_SEND);
    if (toggle) asked.flags |= SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
    if (::ioctl(fd, TIOCSRS485, &asked) != 0) return ERROR_INVALID_PARAMETER;
    // A driver adjusts what it cannot do instead of refusing it.
    serial_rs485 after{};
    if (!ReadRs485(fd, after) || RtsToggles(after) != toggle) {
        ::ioctl(fd, TIOCSRS485, &now);
        return ERROR_INVALID_PARAMETER;
    }
    return ERROR_SUCCESS;
}

// errno of the failure, or 0. A device without modem lines (a pseudo-terminal) reads as
// having both raised, so a raised line is what it has; it cannot lower one, and a block that
// asks for that is refused rather than only kept.
int ApplyModemLines(int fd, const ModemLineRequest& request) {
    int raise = 0;
    int lower = 0;
    if (request.dtr == LineLevel::High) raise |= TIOCM_DTR;
    if (request.dtr == LineLevel::Low) lower |= TIOCM_DTR;
    if (request.rts == LineLevel::High) raise |= TIOCM_RTS;
    if (request.rts == LineLevel::Low) lower |= TIOCM_RTS;
    if (raise != 0 && ::ioctl(fd, TIOCMBIS, &raise) != 0) {
        if (errno != ENOTTY && errno != EINVAL) return errno;
        return lower != 0 ? EINVAL : 0;
    }
    if (lower != 0 && ::ioctl(fd, TIOCMBIC, &lower) != 0) return errno == ENOTTY ? EINVAL : errno;
    return 0;
}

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
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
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
    serial_rs485 rs485Before{};
    const bool hasRs485 = ReadRs485(fd, rs485Before);
    const LineAttributes asked = LineFromDcb(dcb, before);
    if (!WriteLineAttributes(fd, asked)) return WindowsErrorFromErrno(errno);
    LineAttributes after{};
    DWORD failure = ERROR_SUCCESS;
    if (!ReadLineAttributes(fd, after)) failure = WindowsErrorFromErrno(errno);
    else if (!LineTaken(asked, after)) failure = ERROR_INVALID_PARAMETER;
    else failure = ApplyRtsToggle(fd, dcb.fRtsControl == RTS_CONTROL_TOGGLE, hasRs485, rs485Before);
    if (failure == ERROR_SUCCESS) {
        if (const int e = ApplyModemLines(fd, ModemLinesFromDcb(dcb))) {
            failure = WindowsErrorFromErrno(e);
            if (hasRs485) ::ioctl(fd, TIOCSRS485, &rs485Before);
        }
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

DWORD SerialPort::StartRead(OVERLAPPED* overlapped, std::shared_ptr<Event> event, unsigned char* into, DWORD size) {
    return Start({overlapped, false, into, nullptr, size, std::move(event), {}, false});
}

DWORD SerialPort::StartWrite(OVERLAPPED* overlapped, std::shared_ptr<Event> event, const unsigned char* from,
                             DWORD size) {
    return Start({overlapped, true, nullptr, from, size, std::move(event), {}, false});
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
    lock.unlock();
    if (request.event) request.event->Set();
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
    const std::uint64_t one = 1;
    // An eventfd takes this write unless its counter is full, which one write cannot make it.
    [[maybe_unused]] const ssize_t written = ::write(wake_.Get(), &one, sizeof one);
    for (auto it = requests_.begin(); it != requests_.end();) {
        if (it->running) {
            ++it;
            continue;
        }
        Abandon(Handle(), it->overlapped);
        if (it->event) it->event->Set();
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

bool TakeAbandoned(HANDLE port, const OVERLAPPED* overlapped) {
    AbandonedList& a = TheAbandoned();
    std::lock_guard<std::mutex> lock(a.mutex);
    auto it = std::find_if(a.requests.begin(), a.requests.end(),
                           [&](const Abandoned& r) { return r.port == port && r.overlapped == overlapped; });
    if (it == a.requests.end()) return false;
    a.requests.erase(it);
    a.any.store(!a.requests.empty());
    return true;
}

}  // namespace posix
