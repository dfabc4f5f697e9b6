#include "platform/posix/serial/serial_port.h"

#include "platform/posix/base/descriptors.h"
#include "platform/posix/base/errors.h"
#include "platform/posix/base/forks.h"
#include "platform/posix/base/open_objects.h"
#include "platform/posix/kernel/kernel.h"
#include "platform/posix/serial/abandoned_requests.h"
#include "platform/posix/serial/comm_state.h"
#include "platform/posix/serial/line_driver.h"
#include "platform/posix/serial/modem_lines.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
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

// The ports of this load, by descriptor, under the backend's one lock.
std::unordered_map<int, std::shared_ptr<SerialPort>> openPorts;

std::shared_ptr<SerialPort> FindOpen(HANDLE handle) {
    const auto lock = LockOpenObjects();
    const auto found = openPorts.find(DescriptorOf(handle));
    return found == openPorts.end() ? nullptr : found->second;
}

// Sessions a forked child replaced. Never destroyed: threads that the child does not have may
// have held their locks, or waited on them, at the fork. Kept where the leak checker sees them.
std::atomic<void*> retired{nullptr};

}  // namespace

HANDLE SerialPort::Open(const std::string& path, DWORD& error) {
    UniqueFd tty(OffStandardStreams(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)));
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
    Session* session = port->session_.load();
    error = port->exclusive_.Take(port->tty_.Get());
    if (error != ERROR_SUCCESS) return nullptr;
    if (!kernel::WriteLineAttributes(port->tty_.Get(), OpeningLine(device))) {
        error = WindowsErrorFromErrno(errno);
        return nullptr;
    }
    session->kept = InitialKept(device, ReadModemLines(port->tty_.Get()));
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
    if (!port->EndRequests()) return false;
    const int detach = port->Shutdown();
    {
        const auto lock = LockOpenObjects();
        openPorts.erase(DescriptorOf(handle));
    }
    // Only once the handle is gone: the descriptor's number is free for the next port after it.
    if (detach >= 0) kernel::CloseDetached(detach);
    return true;
}

SerialPort::SerialPort(UniqueFd tty, UniqueFd wake)
    : tty_(std::move(tty)), session_(new Session(ForkGeneration(), std::move(wake))) {}

SerialPort::~SerialPort() {
    Session* session = session_.load();
    const bool own = session->generation == ForkGeneration();
    const bool closed = own && session->closed;
    if (own) delete session;
    else Retire(session);
    if (handedOut_ && !closed) {
        tty_.Release();
        return;
    }
    if (tty_.Valid()) exclusive_.Release(tty_.Get());
}

void SerialPort::Retire(Session* session) {
    // The descriptor is this process's copy; the parent's stays its own.
    session->wake.Reset();
    void* next = retired.load();
    do {
        session->retiredNext = next;
    } while (!retired.compare_exchange_weak(next, session));
}

SerialPort::Session* SerialPort::Current(DWORD& error) {
    Session* session = session_.load(std::memory_order_acquire);
    if (session->generation == ForkGeneration()) return session;
    return Adopt(session, error);
}

SerialPort::Session* SerialPort::Adopt(Session* inherited, DWORD& error) {
    UniqueFd wake = kernel::OpenWakeDescriptor();
    if (!wake.Valid()) {
        error = WindowsErrorFromErrno(errno);
        return nullptr;
    }
    Session* fresh = nullptr;
    try {
        fresh = new Session(ForkGeneration(), std::move(wake));
        // The forking thread's own requests, started and not yet waited for, are the child's
        // too; those being performed belong to threads of the parent.
        for (const Request& request : inherited->requests) {
            if (!request.running) fresh->requests.push_back(request);
        }
    } catch (const std::bad_alloc&) {
        delete fresh;
        error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    fresh->closed = inherited->closed.load();
    fresh->kept = inherited->kept;
    fresh->timeouts = inherited->timeouts;
    // Another thread of the child may have come first.
    if (!session_.compare_exchange_strong(inherited, fresh)) {
        delete fresh;
        return inherited;
    }
    Retire(inherited);
    return fresh;
}

DWORD SerialPort::SetQueues(DWORD, DWORD) {
    DWORD error = ERROR_SUCCESS;
    Session* s = Current(error);
    if (s == nullptr) return error;
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->closed) return ERROR_INVALID_HANDLE;
    // Sizes are advisory on Windows too, and a tty's buffers are sized by its driver.
    return ERROR_SUCCESS;
}

DWORD SerialPort::ReadState(DCB& dcb) {
    DWORD error = ERROR_SUCCESS;
    Session* s = Current(error);
    if (s == nullptr) return error;
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->closed) return ERROR_INVALID_HANDLE;
    kernel::LineAttributes line{};
    if (!kernel::ReadLineAttributes(tty_.Get(), line)) return WindowsErrorFromErrno(errno);
    dcb = DcbFromLine(line, s->kept);
    return ERROR_SUCCESS;
}

DWORD SerialPort::WriteState(const DCB& dcb) {
    DWORD error = ERROR_SUCCESS;
    Session* s = Current(error);
    if (s == nullptr) return error;
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->closed) return ERROR_INVALID_HANDLE;
    if (!DcbIsValid(dcb) || !DcbCanBeCarriedOut(dcb)) return ERROR_INVALID_PARAMETER;
    const int fd = tty_.Get();
    // Refused before the line is touched: the driver would take it and run something else.
    if (!DriverRuns(dcb, kernel::ReadLineDriver(fd))) return ERROR_INVALID_PARAMETER;
    kernel::LineAttributes before{};
    if (!kernel::ReadLineAttributes(fd, before)) return WindowsErrorFromErrno(errno);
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
    s->kept = dcb;
    return ERROR_SUCCESS;
}

DWORD SerialPort::SetTimeouts(const COMMTIMEOUTS& timeouts) {
    DWORD error = ERROR_SUCCESS;
    Session* s = Current(error);
    if (s == nullptr) return error;
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->closed) return ERROR_INVALID_HANDLE;
    if (!TimeoutsAreValid(timeouts)) return ERROR_INVALID_PARAMETER;
    s->timeouts = timeouts;
    return ERROR_SUCCESS;
}

std::vector<SerialPort::Request>::iterator SerialPort::FindRequest(Session& session, const OVERLAPPED* overlapped) {
    return std::find_if(session.requests.begin(), session.requests.end(),
                        [&](const Request& r) { return r.overlapped == overlapped; });
}

DWORD SerialPort::StartRead(OVERLAPPED* overlapped, unsigned char* into, DWORD size) {
    DWORD error = ERROR_SUCCESS;
    Session* s = Current(error);
    if (s == nullptr) return error;
    return Start(*s, {overlapped, false, into, nullptr, size, {}, false});
}

DWORD SerialPort::StartWrite(OVERLAPPED* overlapped, const unsigned char* from, DWORD size) {
    DWORD error = ERROR_SUCCESS;
    Session* s = Current(error);
    if (s == nullptr) return error;
    return Start(*s, {overlapped, true, nullptr, from, size, {}, false});
}

DWORD SerialPort::Start(Session& s, Request request) {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.closed) return ERROR_INVALID_HANDLE;
    // One OVERLAPPED describes one request at a time.
    if (FindRequest(s, request.overlapped) != s.requests.end()) return ERROR_INVALID_PARAMETER;
    request.timeouts = s.timeouts;
    const OVERLAPPED* overlapped = request.overlapped;
    try {
        s.requests.push_back(std::move(request));
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    ForgetAbandoned(overlapped);
    return ERROR_SUCCESS;
}

SerialPort::Completion SerialPort::Await(OVERLAPPED* overlapped, bool wait) {
    DWORD error = ERROR_SUCCESS;
    Session* s = Current(error);
    if (s == nullptr) return {Completion::State::Finished, {0, error}};
    std::unique_lock<std::mutex> lock(s->mutex);
    auto it = FindRequest(*s, overlapped);
    if (it == s->requests.end()) return {Completion::State::Unknown, {0, ERROR_SUCCESS}};
    if (!wait) return {Completion::State::Incomplete, {0, ERROR_IO_INCOMPLETE}};
    // A request has one waiter: a second finds it under way.
    if (it->running) return {Completion::State::Finished, {0, ERROR_INVALID_PARAMETER}};
    it->running = true;
    ++s->running;
    // Performed on a copy: the vector may move its elements while the lock is not held.
    const Request request = *it;
    // A request waiting its turn is woken when the one before it ends, which a close makes
    // it do at once.
    bool& busy = request.writes ? s->writing : s->reading;
    s->turn.wait(lock, [&] { return !busy || s->closed; });
    Transfer transfer{0, ERROR_OPERATION_ABORTED};
    if (!s->closed) {
        busy = true;
        lock.unlock();
        transfer = Perform(*s, request);
        lock.lock();
        busy = false;
        s->turn.notify_all();
    }
    s->requests.erase(FindRequest(*s, overlapped));
    // Only a shutdown waits for the port to fall idle.
    if (--s->running == 0 && s->closed) s->idle.notify_all();
    return {Completion::State::Finished, transfer};
}

Transfer SerialPort::Perform(const Session& s, const Request& request) const {
    if (!request.writes) {
        return ReadFromLine(tty_.Get(), s.wake.Get(), request.into, request.size,
                            PlanRead(request.timeouts, request.size));
    }
    return WriteToLine(tty_.Get(), s.wake.Get(), request.from, request.size, PlanWrite(request.timeouts, request.size));
}

bool SerialPort::EndRequests() {
    DWORD error = ERROR_SUCCESS;
    Session* s = Current(error);
    if (s == nullptr) return false;
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->closed) return false;
    s->closed = true;
    kernel::RaiseWake(s->wake.Get());
    for (auto it = s->requests.begin(); it != s->requests.end();) {
        if (it->running) {
            if (it->writes) s->endedWrite = true;
            ++it;
            continue;
        }
        Abandon(Handle(), it->overlapped);
        it = s->requests.erase(it);
    }
    return true;
}

int SerialPort::Shutdown() {
    DWORD error = ERROR_SUCCESS;
    Session* s = Current(error);
    if (s == nullptr) return -1;
    std::unique_lock<std::mutex> lock(s->mutex);
    s->idle.wait(lock, [&] { return s->running == 0; });
    // Only what this process's own write left: another holder's output is not this close's.
    const bool kept = s->endedWrite && DropUnsentOutput(tty_.Get());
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
