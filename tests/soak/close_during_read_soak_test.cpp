// A thousand times: QEV_UART_Read waits on a line with no data and QEV_UART_Close on
// another thread ends it. Every read returns 0 quietly with the vector untouched, and the
// port's descriptors and objects go with each close.
#include "soak_support.h"

#include "backend/port_harness.h"
#include "posix/child_process.h"
#include "posix/pty_pair.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

using testing::HasSubstr;
using testsupport::ChildConsole;
using testsupport::RunChild;

constexpr int kCycles = 1000;

struct Tally {
    int quiet = 0;  // returned 0, nothing appended
    int other = 0;  // returned with bytes, or raised
    int unreleased = 0;
    int notWaiting = 0;  // the read was not seen waiting before the close
};

void ReadEndedByClose(const testsupport::PtyPair& pty, Tally& tally) {
    const HANDLE port = testsupport::OpenAsTheLibraryDoes(pty.slavePath());
    const auto object = testsupport::Track(port);
    std::vector<unsigned char> bytes{7};
    std::atomic<pid_t> tid{0};
    std::int32_t result = -1;
    bool raised = false;
    std::thread reader([&] {
        tid.store(testsupport::ThreadId());
        try {
            result = QEV_UART_Read(port, &bytes);
        } catch (const wexception&) {
            raised = true;
        }
    });
    while (tid.load() == 0) std::this_thread::yield();
    if (!testsupport::BlockedInPoll(tid.load())) ++tally.notWaiting;
    std::int32_t status = 9;
    const std::int32_t closed = QEV_UART_Close(port, &status);
    reader.join();
    const bool quiet = closed != 0 && status == 0 && result == 0 && !raised && bytes == std::vector<unsigned char>{7};
    ++(quiet ? tally.quiet : tally.other);
    if (!testsupport::Released(port, object)) ++tally.unreleased;
}

TEST(CloseDuringReadSoak, AThousandWaitingReadsEndedByACloseAllReturnQuietly) {
    testsupport::PtyPair pty;
    const auto run = RunChild(
        ChildConsole::Terminal,  // the read sets the console mode of standard output
        [&] {
            Tally tally;
            ReadEndedByClose(pty, tally);  // the pools of the backend and the runtime fill here
            tally = Tally{};
            const int descriptors = testsupport::OpenDescriptors();
            for (int i = 0; i < kCycles; ++i) ReadEndedByClose(pty, tally);
            std::printf("quiet %d other %d unreleased %d not-waiting %d descriptors %d -> %d\n", tally.quiet,
                        tally.other, tally.unreleased, tally.notWaiting, descriptors, testsupport::OpenDescriptors());
            return testsupport::LeaksFound() ? 12 : 0;
        },
        120000);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    int quiet = -1, other = -1, unreleased = -1, notWaiting = -1, before = -1, after = -2;
    ASSERT_EQ(std::sscanf(run.output.c_str(), "quiet %d other %d unreleased %d not-waiting %d descriptors %d -> %d",
                          &quiet, &other, &unreleased, &notWaiting, &before, &after),
              6)
        << run.output;
    EXPECT_EQ(quiet, kCycles);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(unreleased, 0);
    EXPECT_EQ(notWaiting, 0) << "a close that came before the read waited proves nothing";
    EXPECT_EQ(after, before);
    RecordProperty("cycles", kCycles);
    RecordProperty("quiet_returns", quiet);
}

}  // namespace
