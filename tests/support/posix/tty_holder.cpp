/*
 * Forks a child that opens a tty and keeps it open, joined to the parent by a pipe. The child's
 * first byte on the pipe says that the open worked; what follows is what the child read from the
 * tty. The parent keeps the pid and the pipe's read end until end() kills and reaps the child.
 */
#include "posix/tty_holder.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

TtyHolder::TtyHolder(const std::string& path, int flags) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int tty = ::open(path.c_str(), flags | O_NOCTTY | O_CLOEXEC);
        if (tty < 0) ::_exit(1);
        const char ready = 'r';
        if (::write(out[1], &ready, 1) != 1) ::_exit(2);
        // A reader, as cat is: whatever arrives is its, passed on to the test.
        char buf[256];
        for (;;) {
            const ssize_t n = ::read(tty, buf, sizeof buf);
            if (n > 0 && ::write(out[1], buf, static_cast<std::size_t>(n)) != n) ::_exit(3);
            if (n <= 0 && errno != EINTR) ::pause();
        }
    }
    ::close(out[1]);
    char ready = 0;
    // A child that cannot open the tty exits. The parent has closed its own write end above, so
    // the read then returns 0 instead of blocking, and holding() stays false.
    if (pid > 0 && ::read(out[0], &ready, 1) == 1) {
        pid_ = pid;
        taken_ = out[0];
        return;
    }
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ::close(out[0]);
}

TtyHolder::~TtyHolder() { end(); }

std::string TtyHolder::taken(std::size_t count, int timeoutMs) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (taken_ >= 0 && out.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd p{taken_, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
        char buf[256];
        const ssize_t n = ::read(taken_, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

void TtyHolder::end() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        // Cleared so that the destructor, running after an explicit end(), does not signal a pid
        // already reaped.
        pid_ = -1;
    }
    if (taken_ >= 0) ::close(taken_);
    taken_ = -1;
}

}  // namespace testsupport
