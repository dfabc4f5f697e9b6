// The library over the real backend where threads meet on one port: a close from another
// thread ends a waiting read. This runs again under ThreadSanitizer (label concurrency).
#include "library_fixture.h"

#include "posix/pty_pair.h"
#include "posix/sysfs_tree.h"

#include <gmock/gmock.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace testsupport;
using testing::HasSubstr;

TEST(PortByNumber, ClosingThePortEndsAWaitingReadQuietly) {
    QEV_SKIP_WITHOUT_PRIVATE_SYSTEM();
    OnePortSystem one;
    const auto run = RunChild(ChildConsole::Terminal, [&] {
        if (!EnterPrivateSystem(one.tree)) return 10;
        QEV_UART_PARAMS params{};
        std::int32_t status = 9;
        HANDLE port = QEV_UART_Open(1, &params, &status);
        std::vector<unsigned char> bytes{7};
        std::thread reader([&] { ReportRaise([&] { std::printf("result %d\n", QEV_UART_Read(port, &bytes)); }); });
        // The read must be waiting before the close; a close before it starts would make the
        // read itself fail, which is a different case.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        QEV_UART_Close(port, &status);
        reader.join();
        std::printf("kept %zu\n", bytes.size());
        return 0;
    });
    EXPECT_THAT(WithoutCarriageReturns(run.output), HasSubstr("result 0\nreturned\nkept 1\n"));
}

// A child has only the thread that forked it: its close must not wait for the read that
// another thread of its parent was waiting in at the fork, which no thread of the child will
// ever finish. The parent's read is ended by the parent's own close, not by the child's.
TEST(PortByNumber, AChildClosesAtOnceWhileItsParentsThreadWaitsInARead) {
    QEV_SKIP_WITHOUT_PRIVATE_SYSTEM();
    OnePortSystem one;
    const auto run = RunChild(ChildConsole::Terminal, [&] {
        if (!EnterPrivateSystem(one.tree)) return 10;
        QEV_UART_PARAMS params{};
        std::int32_t status = 9;
        HANDLE port = QEV_UART_Open(1, &params, &status);
        std::vector<unsigned char> bytes;
        std::thread reader([&] { ReportRaise([&] { std::printf("result %d\n", QEV_UART_Read(port, &bytes)); }); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child == 0) {
            QEV_UART_Close(port, &status);
            ::_exit(0);
        }
        bool closed = false;
        for (int waited = 0; waited < 5000 && !closed; waited += 10) {
            closed = ::waitpid(child, nullptr, WNOHANG) == child;
            if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!closed) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        std::printf("the child's close returned: %d\n", closed ? 1 : 0);
        one.device.send("y");
        reader.join();
        std::printf("the parent read %zu\n", bytes.size());
        QEV_UART_Close(port, &status);
        return 0;
    });
    EXPECT_THAT(WithoutCarriageReturns(run.output),
                HasSubstr("the child's close returned: 1\nresult 0\nreturned\nthe parent read 1\n"));
}

}  // namespace
