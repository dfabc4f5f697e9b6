// The requests one process has started on a port, the turns they take (one read and one write
// at a time; a second of either kind waits its turn) and the time-outs a request starts with.
// A forked child holds the port as well, but none of its parent's threads: its first call on
// the port gives it requests of its own (see the .cpp), with a wake descriptor of its own, so
// that a close wakes the waits of the closing process only.
#pragma once

#include "platform/posix/base/unique_fd.h"
#include "platform/posix/requests/port_io.h"
#include "platform/types.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sys/types.h>
#include <vector>

namespace posix {

class PortRequests {
public:
    struct Completion {
        enum class State { Unknown, Incomplete, Finished } state;
        Transfer transfer;
    };

    explicit PortRequests(UniqueFd wake);
    ~PortRequests();
    PortRequests(const PortRequests&) = delete;
    PortRequests& operator=(const PortRequests&) = delete;

    // The preamble of every call on an open port: runs `call` (which returns ERROR_SUCCESS or a
    // Windows code) under this process's lock of the port, which also guards what the port
    // keeps of its settings. ERROR_INVALID_HANDLE once the port is closed, or the code of the
    // failure when a forked child cannot have requests of its own.
    template <class Call>
    DWORD WhileOpen(Call call) {
        DWORD error = ERROR_SUCCESS;
        const std::unique_lock<std::mutex> lock = LockOpen(error);
        return lock ? call() : error;
    }

    // ERROR_INVALID_PARAMETER for time-outs Windows refuses; they apply to requests started
    // from then on.
    DWORD SetTimeouts(const COMMTIMEOUTS& timeouts);

    // Record a request, found later by its OVERLAPPED (one request at a time each). Nothing
    // moves on the line until a caller waits for it.
    DWORD StartRead(OVERLAPPED* overlapped, unsigned char* into, DWORD size);
    DWORD StartWrite(OVERLAPPED* overlapped, const unsigned char* from, DWORD size);

    // With wait, performs the request on `tty` on the calling thread, once it has its turn;
    // without, reports it as incomplete. Unknown for an OVERLAPPED with no request here.
    Completion Await(int tty, OVERLAPPED* overlapped, bool wait);

    // The start of a close: ends every request of this process. Those being performed end at
    // once with ERROR_OPERATION_ABORTED; those not yet waited for are abandoned as requests of
    // `port` (see abandoned_requests.h). No request starts after it. False when the port was
    // closed already.
    bool End(HANDLE port);

    // After End: returns once no request of this process touches the line any more; true
    // when End cut a write short.
    bool WaitIdle();

    // Whether this process closed the port.
    bool ClosedHere();

private:
    struct Request {
        OVERLAPPED* overlapped;
        bool writes;
        unsigned char* into;  // a read's buffer
        const unsigned char* from;  // a write's data
        DWORD size;
        COMMTIMEOUTS timeouts;  // those in force when the request started
        bool running;
    };

    // What this process's calls share, guarded by `mutex`, which is never held while a
    // request waits for the line.
    struct State {
        State(UniqueFd wakeFd, std::vector<Request> kept, bool wasClosed, const COMMTIMEOUTS& lastTimeouts)
            : wake(std::move(wakeFd)), requests(std::move(kept)), closed(wasClosed), timeouts(lastTimeouts) {}
        UniqueFd wake;  // readable once the port is closed
        std::vector<Request> requests;
        bool closed;
        COMMTIMEOUTS timeouts;
        bool endedWrite = false;  // End cut a write under way short
        int running = 0;
        bool reading = false;
        bool writing = false;
        std::mutex mutex;
        std::condition_variable idle;
        std::condition_variable turn;
    };

    // The preamble's lock, held on return unless `error` says why not; LockOpen refuses a
    // closed port as well.
    std::unique_lock<std::mutex> Lock(DWORD& error);
    std::unique_lock<std::mutex> LockOpen(DWORD& error);
    DWORD ForThisProcess();
    void Renew(UniqueFd wake);
    DWORD Start(const Request& request);
    std::vector<Request>::iterator FindRequest(const OVERLAPPED* overlapped);

    // The process that `state_` is of; every other one renews it before its first use.
    std::atomic<pid_t> process_;
    State state_;
};

}  // namespace posix
