// Where threads meet on one port: a request ended by a close from another thread, a read and
// a write waiting at once, a second write waiting its turn, a read ended by the peer hanging up; and on the interface list, a
// size query on one thread and the list query on another. These run again under
// ThreadSanitizer (label concurrency).
#include "platform/linux/devices/device_interfaces.h"
#include "port_harness.h"
#include "posix/sysfs_tree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace testsupport;

TEST(Close, AWaitingReadEndsAbortedWhenAnotherThreadClosesThePort) {
    Watchdog dog("a read waiting while its port is closed");
    PortOnPty p;
    Requester reader([&] {
        std::string got;
        return ReadOnce(p.port, got);
    });
    ASSERT_TRUE(BlockedInPoll(reader.tid()));
    p.close();
    const Outcome o = reader.join();
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, ERROR_OPERATION_ABORTED);
}

TEST(Close, ARequestStartedButNotYetWaitedForEndsAbortedToo) {
    PortOnPty p;
    const HANDLE event = platform::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    char buffer[8];
    OVERLAPPED ov{};
    ov.hEvent = event;
    DWORD count = 0;
    ASSERT_FALSE(platform::ReadFile(p.port, buffer, sizeof buffer, &count, &ov));
    const HANDLE closed = p.port;
    p.close();
    EXPECT_FALSE(platform::GetOverlappedResult(closed, &ov, &count, TRUE));
    EXPECT_EQ(platform::GetLastError(), ERROR_OPERATION_ABORTED);
    // Only once: afterwards the handle is simply closed.
    EXPECT_FALSE(platform::GetOverlappedResult(closed, &ov, &count, TRUE));
    EXPECT_EQ(platform::GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(platform::CloseHandle(event));
}

TEST(Close, AWaitingWriteEndsAbortedWhenAnotherThreadClosesThePort) {
    Watchdog dog("a write waiting while its port is closed");
    PortOnPty p;
    StopOutput(p);
    Requester writer([&] { return WriteOnce(p.port, "held"); });
    ASSERT_TRUE(BlockedInPoll(writer.tid()));
    p.close();
    const Outcome o = writer.join();
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, ERROR_OPERATION_ABORTED);
}

// A second write on the handle waits for the first to end before any of its bytes go out
// (on a futex, not on the line); a close ends both, the one waiting its turn too.
TEST(Concurrency, ASecondWriteWaitsItsTurnAndACloseEndsBoth) {
    Watchdog dog("two writes on one handle");
    PortOnPty p;
    StopOutput(p);
    Requester first([&] { return WriteOnce(p.port, "first"); });
    ASSERT_TRUE(BlockedInPoll(first.tid()));
    Requester second([&] { return WriteOnce(p.port, "second"); });
    ASSERT_TRUE(BlockedIn(second.tid(), SYS_futex));
    p.pty.send(std::string(1, kXon));
    EXPECT_TRUE(first.join().ok);
    EXPECT_TRUE(second.join().ok);
    EXPECT_EQ(p.pty.receive(11), "firstsecond");

    StopOutput(p);
    Requester held([&] { return WriteOnce(p.port, "held"); });
    ASSERT_TRUE(BlockedInPoll(held.tid()));
    Requester waiting([&] { return WriteOnce(p.port, "waiting"); });
    ASSERT_TRUE(BlockedIn(waiting.tid(), SYS_futex));
    p.close();
    for (Requester* r : {&held, &waiting}) {
        const Outcome o = r->join();
        EXPECT_FALSE(o.ok);
        EXPECT_EQ(o.error, ERROR_OPERATION_ABORTED);
    }
}

// A request that ReadFile or WriteFile started ends aborted when a close on another thread
// ends it, however soon after the start the close comes: the waiter finds either the port or
// its abandoned request. Closes fall 0 to 40 microseconds after the request's call begins;
// the earliest come before it and refuse the request, which is no fault.
TEST(Close, ARequestStartedJustBeforeACloseNeverEndsWithAClosedHandle) {
    Watchdog dog("requests racing their close", std::chrono::seconds(120));
    constexpr int kCycles = 5000;
    testsupport::PtyPair pty;
    // The far end reads nothing: once the line is full, a write waits too.
    const int filler = ::open(pty.slavePath().c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'f');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(errno, EAGAIN);
    ::close(filler);
    for (const bool writes : {false, true}) {
        SCOPED_TRACE(writes ? "write" : "read");
        int aborted = 0, completed = 0, refused = 0;
        std::vector<DWORD> wrong;
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            const HANDLE port = OpenPort(pty.slavePath());
            ASSERT_NE(port, INVALID_HANDLE_VALUE) << platform::GetLastError();
            COMMTIMEOUTS timeouts = LibraryTimeouts();
            ASSERT_TRUE(platform::SetCommTimeouts(port, &timeouts));
            std::atomic<bool> started{false};
            Requester requester([&] {
                char buffer[8] = {'x'};
                OVERLAPPED ov{};
                DWORD count = 0;
                started.store(true);
                const BOOL ok = writes ? platform::WriteFile(port, buffer, 1, &count, &ov)
                                       : platform::ReadFile(port, buffer, sizeof buffer, &count, &ov);
                const DWORD error = platform::GetLastError();
                // Refused (count 1 marks it): the close came first, and no request started.
                if (!ok && error != ERROR_IO_PENDING) return Outcome{FALSE, 1, error};
                const BOOL done = platform::GetOverlappedResult(port, &ov, &count, TRUE);
                return Outcome{done, 0, done ? ERROR_SUCCESS : platform::GetLastError()};
            });
            while (!started.load()) std::this_thread::yield();
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(cycle % 41);
            while (std::chrono::steady_clock::now() < until) {
            }
            ASSERT_TRUE(platform::CloseHandle(port));
            const Outcome o = requester.join();
            if (o.ok) ++completed;
            else if (o.count == 1) ++refused;
            else if (o.error == ERROR_OPERATION_ABORTED) ++aborted;
            else wrong.push_back(o.error);
        }
        std::printf("%s: %d aborted, %d completed, %d refused, %zu otherwise\n", writes ? "write" : "read", aborted,
                    completed, refused, wrong.size());
        EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << kCycles << " ended otherwise, the first with "
                                   << wrong.front();
        // A read has no data to complete with.
        if (!writes) {
            EXPECT_EQ(completed, 0);
        }
    }
}

TEST(Concurrency, AReadAndAWriteWaitOnOneHandleAtOnce) {
    Watchdog dog("a read and a write in flight together");
    PortOnPty p;
    StopOutput(p);
    Requester writer([&] { return WriteOnce(p.port, "outgoing"); });
    ASSERT_TRUE(BlockedInPoll(writer.tid()));
    std::string got;
    Requester reader([&] { return ReadOnce(p.port, got); });
    ASSERT_TRUE(BlockedInPoll(reader.tid()));

    // The read completes while the write still waits for XON...
    p.pty.send("incoming");
    const Outcome in = reader.join();
    ASSERT_TRUE(in.ok) << in.error;
    EXPECT_EQ(got, "incoming");
    EXPECT_TRUE(BlockedInPoll(writer.tid()));
    // ...which then lets it through.
    p.pty.send(std::string(1, kXon));
    const Outcome out = writer.join();
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.count, 8u);
    EXPECT_EQ(p.pty.receive(8), "outgoing");
}

TEST(HangUp, AReadWaitingWhenThePeerHangsUpEndsWithDeviceNotConnected) {
    Watchdog dog("a read on a line that hangs up");
    PortOnPty p;
    Requester reader([&] {
        std::string got;
        return ReadOnce(p.port, got);
    });
    ASSERT_TRUE(BlockedInPoll(reader.tid()));
    p.pty.hangUp();
    const Outcome o = reader.join();
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, ERROR_DEVICE_NOT_CONNECTED);
    // And so does everything after it, at once.
    std::string got;
    EXPECT_EQ(ReadOnce(p.port, got).error, ERROR_DEVICE_NOT_CONNECTED);
    EXPECT_EQ(WriteOnce(p.port, "x").error, ERROR_DEVICE_NOT_CONNECTED);
    DCB dcb{};
    EXPECT_FALSE(platform::GetCommState(p.port, &dcb));
    EXPECT_EQ(platform::GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
}

// A size query on one thread and the list query on another: the list is the ports as they are
// at the list query, a port unconfigured in between gone.
TEST(InterfaceList, AListQueryOnAnotherThreadListsThePortsAsTheyAreNow) {
    testsupport::SysfsTree tree;
    tree.addBuiltIn("ttyS0");
    tree.addUsbSerial("ttyUSB0");
    const linux_os::SysfsRoots roots{tree.sysRoot(), tree.devRoot()};
    GUID comPorts = GUID_DEVINTERFACE_COMPORT;
    ULONG length = 0;
    ASSERT_EQ(linux_os::InterfaceListSize(roots, &length, &comPorts, nullptr, 0), CR_SUCCESS);
    tree.writeFile("sys/class/tty/ttyS0/type", "0\n");
    WString buffer(length, u'#');
    CONFIGRET result = CR_FAILURE;
    std::thread other([&] { result = linux_os::InterfaceList(roots, &comPorts, nullptr, buffer.data(), length, 0); });
    other.join();
    ASSERT_EQ(result, CR_SUCCESS);
    const std::string node = tree.devRoot() + "/ttyUSB0";
    WString expected(node.begin(), node.end());  // ASCII: the tree's own names
    expected += WString(2, 0);
    EXPECT_EQ(buffer.substr(0, expected.size()), expected);
}

}  // namespace
