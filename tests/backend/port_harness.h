// What the backend tests share: a pseudo-terminal with its slave opened as a port, the
// overlapped round trips the library makes, a line stopped by XOFF, and bounded waiting for
// other threads.
#pragma once

#include "platform/api.h"
#include "platform/posix/base/handles.h"
#include "posix/pty_pair.h"
#include "wide_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

inline HANDLE OpenPort(const std::string& path) {
    return platform::CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The time-outs the library sets: reads end 10 ms after the last byte, nothing else limits.
inline COMMTIMEOUTS LibraryTimeouts() { return {10, 0, 0, 0, 0}; }

// A pseudo-terminal pair whose slave is open as a port, closed at the end unless a test
// closed it itself.
struct PortOnPty {
    testsupport::PtyPair pty;
    int peek = -1;  // the slave, opened before the port: its input queue is the port's
    HANDLE port = INVALID_HANDLE_VALUE;

    explicit PortOnPty(const COMMTIMEOUTS& timeouts = LibraryTimeouts()) {
        peek = ::open(pty.slavePath().c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(peek, 0);
        port = OpenPort(pty.slavePath());
        EXPECT_NE(port, INVALID_HANDLE_VALUE) << "error " << platform::GetLastError();
        COMMTIMEOUTS t = timeouts;
        EXPECT_TRUE(platform::SetCommTimeouts(port, &t));
    }
    ~PortOnPty() {
        if (port != INVALID_HANDLE_VALUE) platform::CloseHandle(port);
        if (peek >= 0) ::close(peek);
    }
    // Waits until what the far end sent has reached the port's input queue.
    bool waitUntilReadable() const {
        pollfd p{peek, POLLIN, 0};
        return ::poll(&p, 1, 5000) == 1;
    }
    void close() {
        EXPECT_TRUE(platform::CloseHandle(port));
        port = INVALID_HANDLE_VALUE;
    }
};

struct Outcome {
    BOOL ok;
    DWORD count;
    DWORD error;  // the last-error value when not ok
};

// One request as the library makes it: start it, then wait for it with GetOverlappedResult.
inline Outcome Await(HANDLE port, OVERLAPPED& ov, BOOL started) {
    if (!started && platform::GetLastError() != ERROR_IO_PENDING) return {FALSE, 0, platform::GetLastError()};
    DWORD count = 0;
    const BOOL ok = platform::GetOverlappedResult(port, &ov, &count, TRUE);
    return {ok, count, ok ? ERROR_SUCCESS : platform::GetLastError()};
}

inline Outcome ReadOnce(HANDLE port, std::string& into, DWORD size = 1024) {
    into.assign(size, '\0');
    OVERLAPPED ov{};
    DWORD count = 0;
    const Outcome o = Await(port, ov, platform::ReadFile(port, into.data(), size, &count, &ov));
    into.resize(o.count);
    return o;
}

inline Outcome WriteOnce(HANDLE port, const std::string& bytes) {
    OVERLAPPED ov{};
    DWORD count = 0;
    return Await(port, ov, platform::WriteFile(port, bytes.data(), static_cast<DWORD>(bytes.size()), &count, &ov));
}

constexpr char kXoff = 0x13;
constexpr char kXon = 0x11;

// Output that stops when the far end sends XOFF, so that a write can be made to wait.
inline void StopOutput(PortOnPty& p) {
    DCB dcb{};
    ASSERT_TRUE(platform::GetCommState(p.port, &dcb));
    dcb.fOutX = 1;
    ASSERT_TRUE(platform::SetCommState(p.port, &dcb));
    // The tty acts on XOFF in input order: once the byte behind it has been read, it is stopped.
    p.pty.send(std::string(1, kXoff) + "!");
    std::string got;
    ASSERT_TRUE(ReadOnce(p.port, got).ok);
    ASSERT_EQ(got, "!");
}

inline pid_t ThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// Waits until the thread is blocked in the system call `call`.
inline bool BlockedIn(pid_t tid, long call, std::chrono::seconds limit = std::chrono::seconds(10)) {
    const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(path);
        long number = -1;
        if (in >> number && number == call) return true;
        std::this_thread::yield();
    }
    return false;
}

// ppoll is where a request waits for its line.
inline bool BlockedInPoll(pid_t tid) { return BlockedIn(tid, SYS_ppoll); }

// Ends the test process when a test hangs past its limit, naming what hung: every wait in
// these tests is bounded, a blocked join included.
class Watchdog {
public:
    Watchdog(const char* what, std::chrono::seconds limit = std::chrono::seconds(20))
        : thread_([this, what, limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
                  std::fprintf(stderr, "watchdog: %s did not finish\n", what);
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

// A thread that runs one request, reporting its thread id first.
class Requester {
public:
    template <class F>
    explicit Requester(F request)
        : thread_([this, request] {
              tid_.store(ThreadId());
              outcome_ = request();
          }) {
        while (tid_.load() == 0) std::this_thread::yield();
    }
    pid_t tid() const { return tid_.load(); }
    Outcome join() {
        thread_.join();
        return outcome_;
    }
    ~Requester() {
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<pid_t> tid_{0};
    Outcome outcome_{};
    std::thread thread_;
};

}  // namespace testsupport
