// Overlapped reads and writes on a pseudo-terminal: counts, time-outs, events. Where threads
// meet on one port (closing, a read and a write at once, a hang-up) is concurrency_test.cpp.
#include "port_harness.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using testsupport::Outcome;
using testsupport::PortOnPty;
using testsupport::ReadOnce;
using testsupport::Requester;
using testsupport::StopOutput;
using testsupport::Watchdog;
using testsupport::WriteOnce;
using namespace std::chrono_literals;

// Plays both ends of a pseudo-terminal: the test sends and receives as the far end through p.pty,
// while the platform calls act on the port. ReadOnce and WriteOnce start a request and collect it
// with GetOverlappedResult; the Overlapped tests take those steps apart to check the states and
// errors between them. Tests that must catch a request waiting use a Requester thread or a stopped
// line, and some are bounded by a Watchdog.
TEST(Read, BytesSentTogetherComeBackFromOneRead) {
    PortOnPty p;
    p.pty.send("12345");
    std::string got;
    const Outcome o = ReadOnce(p.port, got);
    ASSERT_TRUE(o.ok) << o.error;
    // The read asked for 1024 bytes, so it ended by the 10 ms interval and not by a full buffer.
    EXPECT_EQ(o.count, 5u);
    EXPECT_EQ(got, "12345");
}

TEST(Read, ThreeThousandBytesComeAsTwoFullReadsAndTheRest) {
    PortOnPty p;
    std::string sent;
    // 1024 is not a multiple of 26, so the second chunk starts at 'K' rather than 'A', and swapped
    // or repeated chunks would show in the final comparison.
    for (int i = 0; i < 3000; ++i) sent.push_back(static_cast<char>('A' + i % 26));
    p.pty.send(sent);
    std::string all;
    // 3000 is 1024 + 1024 + 952: the first two reads end with a full buffer, the last by the
    // interval.
    for (const DWORD expected : {1024u, 1024u, 952u}) {
        std::string got;
        const Outcome o = ReadOnce(p.port, got);
        ASSERT_TRUE(o.ok) << o.error;
        EXPECT_EQ(o.count, expected);
        all += got;
    }
    EXPECT_EQ(all, sent);
}

TEST(Read, AfterTheFirstByteTheIntervalEndsIt) {
    PortOnPty p;
    Requester reader([&] {
        std::string got;
        Outcome o = ReadOnce(p.port, got);
        // An Outcome carries no bytes, so wrong text is turned into a count of 0, which fails the
        // check after the join.
        o.count = got == "ab" ? o.count : 0;
        return o;
    });
    // Sending only once the reader is blocked in ppoll proves that the read began on an empty
    // line.
    ASSERT_TRUE(testsupport::BlockedInPoll(reader.tid()));
    // Nothing came: the read still waits, without limit, for its first byte.
    p.pty.send("ab");
    const Outcome o = reader.join();
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.count, 2u);
}

TEST(Read, TimeoutsOtherThanTheLibrarysFollowTheWindowsModel) {
    struct Case {
        const char* name;
        COMMTIMEOUTS timeouts;
        std::string waiting;
        DWORD expected;
    };
    // The time-outs are, in order, the read interval, the read multiplier and constant, and the
    // write multiplier and constant, in milliseconds. {0, 0, 30, 0, 0} sets no interval and ends
    // the read after 30 ms in total; the last row may wait up to 5 seconds but returns as soon as
    // data is there.
    const Case cases[] = {
        {"MAXDWORD interval, nothing there: at once with nothing", {MAXDWORD, 0, 0, 0, 0}, "", 0},
        {"MAXDWORD interval: at once with what is there", {MAXDWORD, 0, 0, 0, 0}, "xyz", 3},
        {"a total time-out with nothing: done, empty", {0, 0, 30, 0, 0}, "", 0},
        {"a total time-out ends with what came", {0, 0, 30, 0, 0}, "pq", 2},
        {"MAXDWORD, MAXDWORD, constant: on the first data", {MAXDWORD, MAXDWORD, 5000, 0, 0}, "m", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the port, so it is destroyed after it and bounds the port's close as
        // well as the read.
        Watchdog dog(c.name);
        PortOnPty p(c.timeouts);
        if (!c.waiting.empty()) {
            p.pty.send(c.waiting);
            // A MAXDWORD interval returns at once, so the bytes must already be in the input queue
            // or the read could come back empty. The poll consumes nothing.
            ASSERT_TRUE(p.waitUntilReadable());
        }
        std::string got;
        const Outcome o = ReadOnce(p.port, got);
        ASSERT_TRUE(o.ok) << o.error;
        EXPECT_EQ(o.count, c.expected);
        EXPECT_EQ(got, c.waiting.substr(0, c.expected));
    }
}

TEST(Overlapped, ARequestIsPendingUntilWaitedFor) {
    PortOnPty p;
    // The event starts signalled, so the request has to count as unfinished whatever state the
    // event had before.
    const HANDLE event = platform::CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ASSERT_NE(event, nullptr);
    p.pty.send("hi");
    char buffer[16];
    OVERLAPPED ov{};
    ov.hEvent = event;
    // A value no call here would produce, so the 0 below shows that ReadFile wrote the count.
    DWORD count = 99;
    EXPECT_FALSE(platform::ReadFile(p.port, buffer, sizeof buffer, &count, &ov));
    EXPECT_EQ(platform::GetLastError(), ERROR_IO_PENDING);
    EXPECT_EQ(count, 0u);

    // FALSE asks without waiting. The bytes were sent before the read started, yet the request is
    // still reported as incomplete.
    EXPECT_FALSE(platform::GetOverlappedResult(p.port, &ov, &count, FALSE));
    EXPECT_EQ(platform::GetLastError(), ERROR_IO_INCOMPLETE);
    // The same OVERLAPPED cannot start a second request meanwhile.
    EXPECT_FALSE(platform::ReadFile(p.port, buffer, sizeof buffer, &count, &ov));
    EXPECT_EQ(platform::GetLastError(), ERROR_INVALID_PARAMETER);

    // The refused second ReadFile must not have disturbed the first request, which still delivers
    // both bytes.
    ASSERT_TRUE(platform::GetOverlappedResult(p.port, &ov, &count, TRUE));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(std::string(buffer, 2), "hi");

    // Once delivered, the request is gone.
    EXPECT_FALSE(platform::GetOverlappedResult(p.port, &ov, &count, TRUE));
    EXPECT_EQ(platform::GetLastError(), ERROR_INVALID_PARAMETER);
    // An OVERLAPPED that never started a request gets the same error as one already delivered.
    OVERLAPPED unknown{};
    EXPECT_FALSE(platform::GetOverlappedResult(p.port, &unknown, &count, FALSE));
    EXPECT_EQ(platform::GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(platform::GetOverlappedResult(p.port, nullptr, &count, TRUE));
    EXPECT_EQ(platform::GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(platform::CloseHandle(event));
}

TEST(Overlapped, AnEventClosedUnderARequestLeavesTheRequestToComplete) {
    PortOnPty p;
    const HANDLE event = platform::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED ov{};
    ov.hEvent = event;
    DWORD count = 0;
    // FALSE is the normal result of a start that is left pending, so the event is closed while the
    // request still refers to it.
    ASSERT_FALSE(platform::WriteFile(p.port, "abc", 3, &count, &ov));
    ASSERT_TRUE(platform::CloseHandle(event));
    ASSERT_TRUE(platform::GetOverlappedResult(p.port, &ov, &count, TRUE));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(p.pty.receive(3), "abc");
}

TEST(Overlapped, RequestsNeedAnOverlappedABufferAndAnEventOrNone) {
    PortOnPty p;
    char buffer[4];
    DWORD count = 0;
    EXPECT_FALSE(platform::ReadFile(p.port, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(platform::GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(platform::WriteFile(p.port, buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(platform::GetLastError(), ERROR_INVALID_PARAMETER);
    OVERLAPPED ov{};
    EXPECT_FALSE(platform::ReadFile(p.port, nullptr, 4, &count, &ov));
    EXPECT_EQ(platform::GetLastError(), ERROR_NOACCESS);
    ov.hEvent = p.port;  // a port is no event
    // The read refused above must leave no request on ov, since the same structure is used again
    // here.
    EXPECT_FALSE(platform::WriteFile(p.port, buffer, sizeof buffer, &count, &ov));
    EXPECT_EQ(platform::GetLastError(), ERROR_INVALID_HANDLE);
    // A zero-byte request completes at once, on waiting, with nothing.
    OVERLAPPED empty{};
    // A null buffer is accepted when the length is 0, unlike the four-byte read above.
    const Outcome o = testsupport::Await(p.port, empty, platform::WriteFile(p.port, nullptr, 0, &count, &empty));
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.count, 0u);
}

TEST(Write, ATotalTimeoutCompletesTheWriteWithWhatWentOut) {
    Watchdog dog("a write with a total time-out on a stopped line");
    // The write multiplier is 0 and the constant 50, so the limit is 50 ms whatever the length.
    PortOnPty p(COMMTIMEOUTS{10, 0, 0, 0, 50});
    StopOutput(p);
    // Taken before the write starts, so the measured time covers the whole time-out. Only the
    // lower bound is checked here; the Watchdog supplies the upper one.
    const auto start = std::chrono::steady_clock::now();
    const Outcome o = WriteOnce(p.port, "late");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    // A timed-out write still reports success, so only the count tells a caller that bytes are
    // missing.
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.count, 0u);
}

// A write completes once its bytes have left the port, and a close then throws away only
// what no completed write owns: on a pseudo-terminal, whose output the far end has not read
// yet, nothing is lost by closing.
TEST(Write, BytesOfACompletedWriteReachTheFarEndAfterTheClose) {
    PortOnPty p;
    const std::string text(3000, 'w');
    const Outcome o = WriteOnce(p.port, text);
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(o.count, text.size());
    // The far end has read nothing yet. The port's handle goes, but p.peek keeps the slave open,
    // so this close does not hang up the pair.
    p.close();
    EXPECT_EQ(p.pty.receive(text.size()), text);
}

}  // namespace
