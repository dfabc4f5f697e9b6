// Where threads meet on one port: a request ended by a close from another thread, a read and
// a write waiting at once, a read ended by the peer hanging up. These run again under
// ThreadSanitizer (label concurrency).
#include "port_harness.h"

#include <gtest/gtest.h>

namespace {

using namespace backendtest;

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
    EXPECT_TRUE(Signalled(event));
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

}  // namespace
