// The peer hangs up while a read waits for data and while a write waits for the line to
// take its bytes: each call raises its completion message with the same code every time,
// nothing is appended or reported as sent, and the handle can still be closed.
#include "soak_support.h"

#include "backend/port_harness.h"
#include "posix/child_process.h"
#include "posix/pty_pair.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

namespace {

using testsupport::ChildConsole;
using testsupport::RunChild;

constexpr int kRepeats = 50;
using testsupport::kXoff;

// Runs `call` on a thread of its own until it waits in poll, hangs the line up and returns
// what the call raised ("returned" when it did not raise).
std::string RaisedWhenHungUp(testsupport::PtyPair& pty, const std::function<void()>& call) {
    std::atomic<pid_t> tid{0};
    std::string outcome = "returned";
    std::thread caller([&] {
        tid.store(testsupport::ThreadId());
        try {
            call();
        } catch (const wexception& e) {
            outcome = testsupport::Message(e);
        }
    });
    while (tid.load() == 0) std::this_thread::yield();
    if (!testsupport::BlockedInPoll(tid.load())) outcome = "never waited";
    pty.hangUp();
    caller.join();
    return outcome;
}

// Output held by XOFF from the peer, so that a write has to wait.
bool HoldOutput(HANDLE port, testsupport::PtyPair& pty) {
    DCB dcb{};
    if (!platform::GetCommState(port, &dcb)) return false;
    dcb.fOutX = 1;
    if (!platform::SetCommState(port, &dcb)) return false;
    // The tty acts on XOFF in input order: once the byte behind it has been read, it holds.
    pty.send(std::string(1, kXoff) + "!");
    std::string got(8, '\0');
    OVERLAPPED ov{};
    DWORD count = 0;
    if (!platform::ReadFile(port, got.data(), 8, &count, &ov) && platform::GetLastError() != ERROR_IO_PENDING)
        return false;
    return platform::GetOverlappedResult(port, &ov, &count, TRUE) && count == 1 && got[0] == '!';
}

// Each repetition on a fresh line; prints one line per repetition: the outcome, then what
// the call left behind.
int HangUps(bool duringWrite) {
    for (int i = 0; i < kRepeats; ++i) {
        testsupport::PtyPair pty;
        const HANDLE port = testsupport::OpenAsTheLibraryDoes(pty.slavePath());
        std::vector<unsigned char> bytes{7};
        std::int32_t status = 9;
        if (duringWrite && !HoldOutput(port, pty)) return 3;
        const std::string outcome = RaisedWhenHungUp(pty, [&] {
            if (duringWrite) QEV_UART_Write(port, u"held", 4, &status);
            else QEV_UART_Read(port, &bytes);
        });
        std::int32_t closeStatus = 9;
        const std::int32_t closed = QEV_UART_Close(port, &closeStatus);
        std::printf("%s | kept %zu status %d closed %d %d\n", outcome.c_str(), bytes.size(), status,
                    closed != 0 ? 1 : 0, closeStatus);
    }
    return testsupport::LeaksFound() ? 12 : 0;
}

std::string Repeated(const std::string& line) {
    std::string all;
    for (int i = 0; i < kRepeats; ++i) all += line;
    return all;
}

TEST(HangUpFault, AWaitingReadRaisesTheSameCodeEveryTimeAndThePortStillCloses) {
    const auto run = RunChild(
        ChildConsole::Terminal, [] { return HangUps(false); }, 120000);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(
        testsupport::WithoutCarriageReturns(run.output),
        Repeated(
            "GetOverlappedResult() for ReadFile() failed. (GetLastError() = 0x48f) | kept 1 status 9 closed 1 0\n"));
    RecordProperty("hang_ups", kRepeats);
}

TEST(HangUpFault, AWaitingWriteRaisesTheSameCodeEveryTimeAndThePortStillCloses) {
    const auto run = RunChild(
        ChildConsole::Terminal, [] { return HangUps(true); }, 120000);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(
        testsupport::WithoutCarriageReturns(run.output),
        Repeated(
            "GetOverlappedResult() for WriteFile() failed. (GetLastError() = 0x48f) | kept 1 status 9 closed 1 0\n"));
    RecordProperty("hang_ups", kRepeats);
}

}  // namespace
