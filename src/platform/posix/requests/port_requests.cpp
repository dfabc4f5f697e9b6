// A process is told apart by its id, which the kernel gives every new one however it was made
// (fork(), _Fork(), clone): a child that inherited the port finds the id it has not the one
// the requests are of, before it touches them.
#include "platform/posix/requests/port_requests.h"

#include "platform/posix/base/errors.h"
#include "platform/posix/base/open_objects.h"
#include "platform/posix/kernel/kernel.h"
#include "platform/posix/requests/abandoned_requests.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <unistd.h>

namespace posix {

PortRequests::PortRequests(UniqueFd wake) : process_(::getpid()), state_(std::move(wake), {}, false, {}) {}

PortRequests::~PortRequests() {
    // Destroying a condition variable waits for the waiters it counts, and a child's copy
    // counts its parent's threads.
    if (process_.load(std::memory_order_acquire) != ::getpid()) Renew(UniqueFd());
}

DWORD PortRequests::ForThisProcess() {
    const pid_t self = ::getpid();
    if (process_.load(std::memory_order_acquire) == self) return ERROR_SUCCESS;
    // Two threads of the child may come at once.
    const auto lock = LockOpenObjects();
    if (process_.load(std::memory_order_relaxed) == self) return ERROR_SUCCESS;
    UniqueFd wake = kernel::OpenWakeDescriptor();
    if (!wake.Valid()) return WindowsErrorFromErrno(errno);
    Renew(std::move(wake));
    process_.store(self, std::memory_order_release);
    return ERROR_SUCCESS;
}

// The inherited state is never used: a thread that the child does not have may have held its
// lock at the fork, or waited on its condition variables. It is replaced in place without
// being destroyed; what it owns is taken out first, so that nothing leaks. The forking
// thread's own requests, started and not yet waited for, are the child's too; those being
// performed belong to threads of the parent.
void PortRequests::Renew(UniqueFd wake) {
    std::vector<Request> kept = std::move(state_.requests);
    kept.erase(std::remove_if(kept.begin(), kept.end(), [](const Request& r) { return r.running; }), kept.end());
    const bool closed = state_.closed;
    const COMMTIMEOUTS timeouts = state_.timeouts;
    state_.wake.Reset();  // this process's copy; the parent's stays its own
    new (&state_) State(std::move(wake), std::move(kept), closed, timeouts);
}

std::unique_lock<std::mutex> PortRequests::Lock(DWORD& error) {
    error = ForThisProcess();
    if (error != ERROR_SUCCESS) return {};
    return std::unique_lock<std::mutex>(state_.mutex);
}

std::unique_lock<std::mutex> PortRequests::LockOpen(DWORD& error) {
    std::unique_lock<std::mutex> lock = Lock(error);
    if (lock && state_.closed) {
        lock.unlock();
        error = ERROR_INVALID_HANDLE;
    }
    return lock;
}

DWORD PortRequests::SetTimeouts(const COMMTIMEOUTS& timeouts) {
    return WhileOpen([&] {
        if (!TimeoutsAreValid(timeouts)) return ERROR_INVALID_PARAMETER;
        state_.timeouts = timeouts;
        return ERROR_SUCCESS;
    });
}

std::vector<PortRequests::Request>::iterator PortRequests::FindRequest(const OVERLAPPED* overlapped) {
    return std::find_if(state_.requests.begin(), state_.requests.end(),
                        [&](const Request& r) { return r.overlapped == overlapped; });
}

DWORD PortRequests::StartRead(OVERLAPPED* overlapped, unsigned char* into, DWORD size) {
    return Start({overlapped, false, into, nullptr, size, {}, false});
}

DWORD PortRequests::StartWrite(OVERLAPPED* overlapped, const unsigned char* from, DWORD size) {
    return Start({overlapped, true, nullptr, from, size, {}, false});
}

DWORD PortRequests::Start(const Request& request) {
    return WhileOpen([&] {
        // One OVERLAPPED describes one request at a time.
        if (FindRequest(request.overlapped) != state_.requests.end()) return ERROR_INVALID_PARAMETER;
        try {
            state_.requests.push_back(request);
        } catch (const std::bad_alloc&) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        state_.requests.back().timeouts = state_.timeouts;
        ForgetAbandoned(request.overlapped);
        return ERROR_SUCCESS;
    });
}

PortRequests::Completion PortRequests::Await(int tty, OVERLAPPED* overlapped, bool wait) {
    DWORD error = ERROR_SUCCESS;
    std::unique_lock<std::mutex> lock = Lock(error);
    if (!lock) return {Completion::State::Finished, {0, error}};
    State& s = state_;
    auto it = FindRequest(overlapped);
    if (it == s.requests.end()) return {Completion::State::Unknown, {0, ERROR_SUCCESS}};
    if (!wait) return {Completion::State::Incomplete, {0, ERROR_IO_INCOMPLETE}};
    // A request has one waiter: a second finds it under way.
    if (it->running) return {Completion::State::Finished, {0, ERROR_INVALID_PARAMETER}};
    it->running = true;
    ++s.running;
    // Performed on a copy: the vector may move its elements while the lock is not held.
    const Request request = *it;
    // A request waiting its turn is woken when the one before it ends, which a close makes
    // it do at once.
    bool& busy = request.writes ? s.writing : s.reading;
    s.turn.wait(lock, [&] { return !busy || s.closed; });
    Transfer transfer{0, ERROR_OPERATION_ABORTED};
    if (!s.closed) {
        busy = true;
        lock.unlock();
        const int wake = s.wake.Get();
        transfer = request.writes
                       ? WriteToLine(tty, wake, request.from, request.size, PlanWrite(request.timeouts, request.size))
                       : ReadFromLine(tty, wake, request.into, request.size, PlanRead(request.timeouts, request.size));
        lock.lock();
        busy = false;
        s.turn.notify_all();
    }
    s.requests.erase(FindRequest(overlapped));
    // Only WaitIdle waits for the requests to end.
    if (--s.running == 0 && s.closed) s.idle.notify_all();
    return {Completion::State::Finished, transfer};
}

bool PortRequests::End(HANDLE port) {
    return WhileOpen([&] {
               State& s = state_;
               s.closed = true;
               kernel::RaiseWake(s.wake.Get());
               s.turn.notify_all();
               for (auto it = s.requests.begin(); it != s.requests.end();) {
                   if (it->running) {
                       if (it->writes) s.endedWrite = true;
                       ++it;
                       continue;
                   }
                   Abandon(port, it->overlapped);
                   it = s.requests.erase(it);
               }
               return ERROR_SUCCESS;
           }) == ERROR_SUCCESS;
}

bool PortRequests::WaitIdle() {
    DWORD error = ERROR_SUCCESS;
    std::unique_lock<std::mutex> lock = Lock(error);
    if (!lock) return false;
    state_.idle.wait(lock, [&] { return state_.running == 0; });
    return state_.endedWrite;
}

bool PortRequests::ClosedHere() {
    if (process_.load(std::memory_order_acquire) != ::getpid()) return false;
    const std::lock_guard<std::mutex> lock(state_.mutex);
    return state_.closed;
}

}  // namespace posix
