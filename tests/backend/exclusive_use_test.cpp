// Exclusive use on pseudo-terminals: it ends with the holder however the holder ends, keeps
// other opens out while the holder lives, and only the opener lets it go.
#include "port_harness.h"

#include "platform/posix/kernel/kernel.h"
#include "posix/child_process.h"
#include "posix/tty_holder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using testsupport::ChildConsole;
using testsupport::OpenPort;
using testsupport::RunChild;

constexpr uid_t kNobody = 65534;

// In a child as an unprivileged user: 0 when the port opens, otherwise its last-error value.
int OpenAsUser(const std::string& path) {
    const auto run = RunChild(ChildConsole::Redirected, [&] {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return 100;
        const HANDLE port = OpenPort(path);
        if (port == INVALID_HANDLE_VALUE) return static_cast<int>(platform::GetLastError());
        return platform::CloseHandle(port) ? 0 : 101;
    });
    return run.exitCode;
}

TEST(ExclusiveUse, PseudoTerminalSlavesAreKnownByTheirDeviceNumber) {
    struct Case {
        unsigned major;
        bool slave;
    };
    const Case cases[] = {{136, true}, {143, true}, {3, true},    {144, false},
                          {4, false},  {5, false},  {188, false}, {166, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.major);
        EXPECT_EQ(kernel::IsPseudoTerminalSlave(makedev(c.major, 7)), c.slave);
    }
}

// SIGKILL, abort(), an uncaught exception, _exit, exit and Ctrl-C during a waiting read, each
// ten times on one line.
TEST(ExclusiveUse, EndsWithTheHolderHoweverTheHolderEnds) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root, to open as an unprivileged user too";
    struct Death {
        const char* name;
        std::function<void(HANDLE)> die;
    };
    const Death deaths[] = {
        {"SIGKILL", [](HANDLE) { ::kill(::getpid(), SIGKILL); }},
        {"abort", [](HANDLE) { std::abort(); }},
        {"an uncaught exception", [](HANDLE) { std::thread([] { throw std::runtime_error("uncaught"); }).join(); }},
        {"_exit", [](HANDLE) { ::_exit(3); }},
        {"exit", [](HANDLE) { std::exit(3); }},
        {"Ctrl-C during a read",
         [](HANDLE port) {
             testsupport::Requester reader([port] {
                 std::string bytes;
                 return testsupport::ReadOnce(port, bytes);
             });
             if (testsupport::BlockedInPoll(reader.tid())) ::kill(::getpid(), SIGINT);
             reader.join();
         }},
    };
    constexpr int kRounds = 10;
    for (const Death& death : deaths) {
        testsupport::PtyPair pty;
        ASSERT_EQ(::chmod(pty.slavePath().c_str(), 0666), 0);
        const std::string path = pty.slavePath();
        for (int round = 1; round <= kRounds; ++round) {
            SCOPED_TRACE(testing::Message() << death.name << ", round " << round);
            const auto holder = RunChild(ChildConsole::Redirected, [&] {
                const HANDLE port = OpenPort(path);
                if (port == INVALID_HANDLE_VALUE) return 50;
                // While it lives, the port is refused to every other open, root's included.
                if (OpenPort(path) != INVALID_HANDLE_VALUE) return 51;
                if (OpenAsUser(path) != static_cast<int>(ERROR_ACCESS_DENIED)) return 52;
                death.die(port);
                return 53;
            });
            EXPECT_NE(holder.exitCode, 50) << holder.output;
            EXPECT_NE(holder.exitCode, 51);
            EXPECT_NE(holder.exitCode, 52);
            EXPECT_NE(holder.exitCode, 53);

            const HANDLE again = OpenPort(path);
            EXPECT_NE(again, INVALID_HANDLE_VALUE) << "error " << platform::GetLastError();
            if (again != INVALID_HANDLE_VALUE) {
                EXPECT_TRUE(platform::CloseHandle(again));
            }
            EXPECT_EQ(OpenAsUser(path), 0);
        }
    }
}

// A child shares the parent's open of the port; neither its exit, with the static objects
// destroyed, nor its closing the inherited handle lets the parent's hold go.
TEST(ExclusiveUse, OnlyTheOpenerLetsGo) {
    testsupport::PortOnPty p;
    const std::string path = p.pty.slavePath();
    const HANDLE port = p.port;
    struct Child {
        const char* name;
        std::function<void()> end;
    };
    const Child children[] = {
        {"exit", [] { std::exit(0); }},
        {"CloseHandle and exit",
         [port] {
             platform::CloseHandle(port);
             std::exit(0);
         }},
    };
    for (const Child& child : children) {
        SCOPED_TRACE(child.name);
        const auto run = RunChild(ChildConsole::Redirected, [&] {
            child.end();
            return 1;
        });
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(OpenPort(path), INVALID_HANDLE_VALUE);
        EXPECT_EQ(platform::GetLastError(), ERROR_ACCESS_DENIED);
    }
    ASSERT_TRUE(testsupport::WriteOnce(port, "held").ok);
    EXPECT_EQ(p.pty.receive(4), "held");
}

// A program that holds the tty open without a lock or TIOCEXCL would share the port's input,
// each byte going to one reader: the open is refused as Windows refuses a port in use, and
// succeeds once that program has gone. However the other process came to hold it.
TEST(ExclusiveUse, ATtyAnotherProcessHasOpenIsRefused) {
    struct Holder {
        const char* name;
        std::function<std::unique_ptr<testsupport::TtyHolder>(const std::string& path)> start;
    };
    const Holder holders[] = {
        {"a reader that takes no lock, as cat",
         [](const std::string& path) { return std::make_unique<testsupport::TtyHolder>(path, O_RDONLY); }},
        {"read and write, through another name",
         [](const std::string& path) {
             const std::string link = ::testing::TempDir() + "qev-held-tty";
             ::unlink(link.c_str());
             EXPECT_EQ(::symlink(path.c_str(), link.c_str()), 0);
             auto holder = std::make_unique<testsupport::TtyHolder>(link, O_RDWR);
             ::unlink(link.c_str());
             return holder;
         }},
    };
    for (const Holder& h : holders) {
        SCOPED_TRACE(h.name);
        testsupport::PtyPair pty;
        const auto holder = h.start(pty.slavePath());
        ASSERT_TRUE(holder->holding());
        EXPECT_EQ(OpenPort(pty.slavePath()), INVALID_HANDLE_VALUE);
        EXPECT_EQ(platform::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        // Nothing of the refused open stays: the other program still reads the line whole.
        pty.send("abc");
        EXPECT_EQ(holder->taken(3, 5000), "abc");
        holder->end();
        const HANDLE port = OpenPort(pty.slavePath());
        EXPECT_NE(port, INVALID_HANDLE_VALUE) << platform::GetLastError();
        if (port != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(platform::CloseHandle(port));
        }
    }
}

// A forked child that kept the descriptor the port was opened with still holds the tty after
// its parent closed the port (a host handing the port over to a worker): opening it again is
// refused while the child lives.
TEST(ExclusiveUse, AChildStillHoldingTheTtyKeepsTheReopenOut) {
    testsupport::PtyPair pty;
    const HANDLE port = OpenPort(pty.slavePath());
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 0);  // the child has let go of everything but the tty
    ::close(ready[0]);
    EXPECT_TRUE(platform::CloseHandle(port));
    EXPECT_EQ(OpenPort(pty.slavePath()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(platform::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const HANDLE again = OpenPort(pty.slavePath());
    EXPECT_NE(again, INVALID_HANDLE_VALUE) << platform::GetLastError();
    if (again != INVALID_HANDLE_VALUE) {
        EXPECT_TRUE(platform::CloseHandle(again));
    }
}

}  // namespace
