/*
 * Runs a function in a forked process and brings its string back through a pipe. The constructor
 * forks and keeps the read end; result() drains it until end of file or the deadline, then kills
 * and reaps the process. If result() was not called, the destructor does the reaping.
 */
#include "posix/peer_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

PeerProcess::PeerProcess(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(fds[0]);
        const std::string out = body();
        std::size_t done = 0;
        while (done < out.size()) {
            // A pipe may take only part of a long string, so the rest is sent from where the last
            // write stopped.
            const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    pipe_ = fds[0];
}

PeerProcess::~PeerProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (pipe_ >= 0) ::close(pipe_);
}

std::string PeerProcess::result(int timeoutMs) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (pipe_ >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{pipe_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[65536];
        const ssize_t n = ::read(pipe_, buf, sizeof buf);
        if (n > 0) out.append(buf, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);  // nothing when it has ended already; it has, unless it hung
        ::waitpid(pid_, nullptr, 0);
        // Tells the destructor the process is already reaped; otherwise it would signal an id the
        // system may have reused.
        pid_ = -1;
    }
    return out;
}

}  // namespace testsupport
