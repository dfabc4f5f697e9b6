// An open serial port: the tty held for exclusive use, the settings that the line does not
// hold, the time-outs, and the overlapped requests started on it.
#pragma once

#include "platform/posix/base/handles.h"
#include "platform/posix/base/unique_fd.h"
#include "platform/posix/kernel/kernel.h"
#include "platform/posix/serial/port_io.h"
#include "platform/types.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
    DWORD SetTimeouts(const COMMTIMEOUTS& timeouts);

    // Record a request, found later by its OVERLAPPED. Nothing moves on the line until a
    // caller waits for it.
    DWORD StartRead(OVERLAPPED* overlapped, unsigned char* into, DWORD size);
    DWORD StartWrite(OVERLAPPED* overlapped, const unsigned char* from, DWORD size);

    struct Completion {
        enum class State { Unknown, Incomplete, Finished } state;
        Transfer transfer;
    };
    // With wait, performs the request on the calling thread; without, reports it as
    // incomplete. Unknown for an OVERLAPPED this port has no request for.
    Completion Await(OVERLAPPED* overlapped, bool wait);

private:
    // Close, while the handle still finds the port: ends every request of this process.
    // Those being performed end at once with ERROR_OPERATION_ABORTED; those not yet waited for
    // are abandoned (see abandoned_requests.h). No request starts after it. False when the
    // port was closed already.
    bool EndRequests();
    // Close, after EndRequests: returns when no request of this process touches the line any
    // more and the tty is free for the next open; with the descriptor that Close must close
    // without waiting for the driver (see detached_close.h) when the driver still keeps
    // output, -1 otherwise.
    int Shutdown();
    static bool CloseLeftOpen(HANDLE handle);

    struct Request {
        OVERLAPPED* overlapped;
        bool writes;
        unsigned char* into;  // a read's buffer
        const unsigned char* from;  // a write's data
        DWORD size;
        COMMTIMEOUTS timeouts;  // those in force when the request started
        bool running;
    };

    // What the requests of one process share. A forked child holds the port as well, but
    // none of its parent's threads: at its first call on the port it makes a session of its
    // own, with a wake descriptor of its own (a close wakes the waits of the closing process
    // only) and without the requests and the turns of threads it does not have.
    struct Session {
        Session(unsigned processGeneration, UniqueFd wakeFd) : generation(processGeneration), wake(std::move(wakeFd)) {}
        const unsigned generation;  // ForkGeneration of its process
        void* retiredNext = nullptr;  // once a child replaced it
        UniqueFd wake;  // readable once the port is closed
        std::atomic<bool> closed{false};
        bool endedWrite = false;  // the close ended a write under way
        std::mutex mutex;  // guards what follows; never held while a request waits for the line
        std::condition_variable idle;
        int running = 0;
        DCB kept{};
        COMMTIMEOUTS timeouts{};
        std::vector<Request> requests;
        // One read and one write at a time; a second of either kind waits its turn.
        bool reading = false;
        bool writing = false;
        std::condition_variable turn;
    };

    // The calling process's session; null, with the Windows code in `error`, when a forked
    // child cannot make its own.
    Session* Current(DWORD& error);
    Session* Adopt(Session* inherited, DWORD& error);
    static void Retire(Session* session);

    DWORD Start(Session& session, Request request);
    // Outside the session's lock, with the turn of its kind taken.
    Transfer Perform(const Session& session, const Request& request) const;
    static std::vector<Request>::iterator FindRequest(Session& session, const OVERLAPPED* overlapped);

    UniqueFd tty_;
    kernel::ExclusiveUse exclusive_;
    bool handedOut_ = false;  // Open succeeded: the handle is the caller's until CloseHandle
    std::atomic<Session*> session_;
};

}  // namespace posix
