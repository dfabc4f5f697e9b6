// A port held by two processes after a fork: the close of one of them ends its own requests
// and leaves the other process reading. (A fork while another thread waits on the port is in
// concurrency_test.cpp.)
#include "library_fixture.h"

#include "posix/pty_pair.h"
#include "posix/sysfs_tree.h"

#include <gmock/gmock.h>

#include <csignal>
#include <cstdio>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace testsupport;

std::string ReadOnce(HANDLE port) {
    std::vector<unsigned char> bytes;
    QEV_UART_Read(port, &bytes);
    return std::string(bytes.begin(), bytes.end());
}

// The parent opens and forks; one of the two closes its copy of the handle, and then the
// other reads what the peer sends: the close woke nothing of the other process, so its read
// waits for the byte and gets it. The second row is a host handing the port over to a worker.
TEST(ForkedHolder, AClosingProcessEndsOnlyItsOwnRequests) {
    QEV_SKIP_WITHOUT_PRIVATE_SYSTEM();
    struct Case {
        const char* name;
        bool childCloses;
    };
    for (const Case c :
         {Case{"the child closes, the parent reads on", true}, Case{"the parent closes, the child reads on", false}}) {
        SCOPED_TRACE(c.name);
        OnePortSystem one;
        const auto run = RunChild(ChildConsole::Terminal, [&] {
            if (!EnterPrivateSystem(one.tree)) return 10;
            QEV_UART_PARAMS params{};
            std::int32_t status = 9;
            const HANDLE port = QEV_UART_Open(1, &params, &status);
            if (port == nullptr || port == INVALID_HANDLE_VALUE) return 11;
            int closed[2];
            if (::pipe(closed) != 0) return 12;
            std::fflush(stdout);
            const pid_t child = ::fork();
            if (child < 0) return 13;
            if (child == 0) {
                char done = 0;
                if (c.childCloses) {
                    QEV_UART_Close(port, &status);
                } else if (::read(closed[0], &done, 1) == 1) {
                    std::printf("child read '%s'\n", ReadOnce(port).c_str());
                }
                std::fflush(stdout);
                ::_exit(0);
            }
            if (c.childCloses) {
                ::waitpid(child, nullptr, 0);
                one.device.send("x");
                std::printf("parent read '%s'\n", ReadOnce(port).c_str());
                QEV_UART_Close(port, &status);
            } else {
                QEV_UART_Close(port, &status);
                one.device.send("x");
                if (::write(closed[1], "c", 1) != 1) return 14;
                ::waitpid(child, nullptr, 0);
            }
            return 0;
        });
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_THAT(WithoutCarriageReturns(run.output),
                    testing::HasSubstr(c.childCloses ? "parent read 'x'\n" : "child read 'x'\n"));
    }
}

// A child made without the C library's fork() runs none of its handlers, and is no less a
// process of its own: its close of the inherited handle must leave the parent holding the
// port (a second open refused) and its read waiting for the byte.
TEST(ForkedHolder, AChildMadeWithoutForkIsNotTakenForItsParent) {
    QEV_SKIP_WITHOUT_PRIVATE_SYSTEM();
    struct Case {
        const char* name;
        pid_t (*make)();
    };
    for (const Case c :
         {Case{"_Fork()", [] { return ::_Fork(); }},
          Case{"clone(SIGCHLD)",
               [] { return static_cast<pid_t>(::syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr)); }}}) {
        SCOPED_TRACE(c.name);
        OnePortSystem one;
        const auto run = RunChild(ChildConsole::Terminal, [&] {
            if (!EnterPrivateSystem(one.tree)) return 10;
            QEV_UART_PARAMS params{};
            std::int32_t status = 9;
            const HANDLE port = QEV_UART_Open(1, &params, &status);
            if (port == nullptr || port == INVALID_HANDLE_VALUE) return 11;
            std::fflush(stdout);
            const pid_t child = c.make();
            if (child < 0) return 12;
            if (child == 0) {
                QEV_UART_Close(port, &status);
                std::fflush(stdout);
                ::_exit(0);
            }
            ::waitpid(child, nullptr, 0);
            const HANDLE second = QEV_UART_Open(1, &params, &status);
            std::printf("\nsecond open refused: %d\n", second == nullptr || second == INVALID_HANDLE_VALUE ? 1 : 0);
            one.device.send("x");
            std::printf("parent read '%s'\n", ReadOnce(port).c_str());
            QEV_UART_Close(port, &status);
            return 0;
        });
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_THAT(WithoutCarriageReturns(run.output),
                    testing::HasSubstr("second open refused: 1\nparent read 'x'\n"));
    }
}

}  // namespace
