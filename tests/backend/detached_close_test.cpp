// The detached close, on a descriptor whose last close waits: a TCP socket lingering (for up
// to 30 s) over data its peer does not read, as a tty's last close waits over output its
// device does not take, and whose wait a signal cuts short, as a tty's does. The hosts it
// meets are the real kernel's: a signal mask, a seccomp filter, a subreaper, a PID namespace.
#include "platform/posix/kernel/kernel.h"
#include "posix/child_process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace {

struct LingeringSocket {
    int listener = -1;
    int peer = -1;  // accepted, never reading until told
    int socket = -1;  // its last close waits, up to the linger time, for the peer to read

    LingeringSocket() {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(::listen(listener, 1), 0);
        EXPECT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
        socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ::connect(socket, reinterpret_cast<sockaddr*>(&address), length);
        peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        EXPECT_GE(peer, 0);
        pollfd writable{socket, POLLOUT, 0};
        EXPECT_EQ(::poll(&writable, 1, 5000), 1);
        const std::vector<char> block(65536, 'x');
        while (::send(socket, block.data(), block.size(), MSG_NOSIGNAL) > 0) {
        }
        const linger wait{1, 30};
        EXPECT_EQ(::setsockopt(socket, SOL_SOCKET, SO_LINGER, &wait, sizeof wait), 0);
        const int blocking = 0;
        EXPECT_EQ(::ioctl(socket, FIONBIO, &blocking), 0);
    }
    ~LingeringSocket() {
        ::close(peer);
        ::close(listener);
    }
    bool peerSawTheClose(int timeoutMs) const {
        pollfd p{peer, POLLRDHUP, 0};
        return ::poll(&p, 1, timeoutMs) == 1;
    }
    // Reads everything until the end: the lingering close then completes.
    void drainPeer() const {
        std::vector<char> chunk(65536);
        pollfd p{peer, POLLIN, 0};
        while (::poll(&p, 1, 10000) == 1 && ::recv(peer, chunk.data(), chunk.size(), 0) > 0) {
        }
    }
};

TEST(DetachedClose, CutsTheWaitOfTheLastCloseShort) {
    LingeringSocket s;
    std::promise<void> returned;
    std::thread closer([&] {
        kernel::CloseDetached(s.socket);
        returned.set_value();
    });
    // With the peer still not reading: neither the linger's 30 s nor the 5 s for which
    // CloseDetached waits on a closer whose wait could not be cut short.
    EXPECT_EQ(returned.get_future().wait_for(std::chrono::milliseconds(2500)), std::future_status::ready);
    closer.join();
    // The socket is closed: what it held still goes out, then its end.
    s.drainPeer();
    EXPECT_TRUE(s.peerSawTheClose(10000));
}

volatile sig_atomic_t childSignals = 0;

// In a host of the kind a row makes: 0 when the close neither waited out the linger nor left
// anything behind, otherwise the number of what went wrong.
int CloseInHost() {
    childSignals = 0;
    struct sigaction counting {};
    counting.sa_handler = [](int) { childSignals = childSignals + 1; };
    if (::sigaction(SIGCHLD, &counting, nullptr) != 0) return 10;
    int own[2];  // a pipe of the host's: the closer must not keep its end
    if (::pipe2(own, O_CLOEXEC) != 0) return 11;
    LingeringSocket s;
    if (s.socket < 0 || s.peer < 0) return 12;
    const auto start = std::chrono::steady_clock::now();
    kernel::CloseDetached(s.socket);
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(2500)) return 20;
    ::close(own[1]);
    pollfd end{own[0], POLLIN, 0};
    char c = 0;
    if (::poll(&end, 1, 2000) != 1 || ::read(own[0], &c, 1) != 0) return 21;
    // Nothing of the closer is left for the host to reap, and no SIGCHLD came of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (::waitpid(-1, nullptr, WNOHANG | __WALL) != -1 || errno != ECHILD) return 22;
    if (childSignals != 0) return 23;
    s.drainPeer();
    return s.peerSawTheClose(10000) ? 0 : 24;
}

// close_range(2) answered with ENOSYS, as a kernel before 5.9 or a sandbox's filter answers.
bool WithoutCloseRange() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close_range, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST(DetachedClose, EndsByItselfAndLeavesNothingBehindInEveryHost) {
    struct Host {
        const char* name;
        bool needsRoot;
        std::function<bool()> become;
        bool firstOfPidNamespace;
    };
    const Host hosts[] = {
        {"a closing thread that blocks SIGALRM", false,
         [] {
             sigset_t alarm;
             sigemptyset(&alarm);
             sigaddset(&alarm, SIGALRM);
             return ::pthread_sigmask(SIG_BLOCK, &alarm, nullptr) == 0;
         },
         false},
        {"without close_range", false, WithoutCloseRange, false},
        {"without close_range and with nothing on /proc", true,
         [] {
             return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                    ::mount("none", "/proc", "tmpfs", 0, nullptr) == 0 && WithoutCloseRange();
         },
         false},
        {"a child subreaper", false, [] { return ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0; }, false},
        {"the first process of a PID namespace", true, [] { return ::unshare(CLONE_NEWPID) == 0; }, true},
    };
    for (const Host& host : hosts) {
        SCOPED_TRACE(host.name);
        if (host.needsRoot && ::geteuid() != 0) {
            std::printf("skipped without root: %s\n", host.name);
            continue;
        }
        const auto run = testsupport::RunChild(testsupport::ChildConsole::Redirected, [&] {
            if (!host.become()) return 2;
            if (!host.firstOfPidNamespace) return CloseInHost();
            // The namespace's first process is the child made after the unshare.
            const pid_t first = ::fork();
            if (first == 0) ::_exit(::getpid() == 1 ? CloseInHost() : 3);
            int status = 0;
            if (first < 0 || ::waitpid(first, &status, 0) != first) return 4;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 5;
        });
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
}

}  // namespace
