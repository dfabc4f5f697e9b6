/*
 * Plays the device end of a serial line on a pseudo-terminal master. The constructor opens the
 * master, unlocks the slave, records its path and sets raw mode, so bytes pass unchanged. After
 * that, send and receive work on the master alone, polling between attempts, until hangUp or the
 * destructor closes it.
 */
#include "posix/pty_pair.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

PtyPair::PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master_, 0) << "posix_openpt: " << errno;
    // EXPECT_GE lets the constructor run on, so it has to stop here itself; slavePath_ then stays
    // empty.
    if (master_ < 0) return;
    EXPECT_EQ(grantpt(master_), 0);
    EXPECT_EQ(unlockpt(master_), 0);
    char name[128] = {};
    EXPECT_EQ(ptsname_r(master_, name, sizeof name), 0);
    slavePath_ = name;
    // Set through the master, as termios requests on a master act on its slave; they stay
    // while the master is open, across every open and close of the slave.
    termios t{};
    if (tcgetattr(master_, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(master_, TCSANOW, &t);
    }
}

PtyPair::~PtyPair() {
    if (master_ >= 0) ::close(master_);
}

// A short write advances done and the next round sends the rest. There is no deadline: a line
// nobody drains keeps this waiting.
void PtyPair::send(const std::string& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            ADD_FAILURE() << "write to pty master: " << errno;
            return;
        } else {
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        }
    }
}

std::string PtyPair::receive(std::size_t count, int timeoutMs) const {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        char buf[4096];
        // Capped so that bytes beyond count stay queued for the next receive: for 5000, at most
        // 4096 are asked for first, then 904 after a full read.
        const std::size_t want = std::min(sizeof buf, count - out.size());
        const ssize_t n = ::read(master_, buf, want);
        if (n > 0) {
            out.append(buf, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EIO) {
            // No slave open now (the master hangs up until one is): poll would not wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            break;
        }
    }
    return out;
}

void PtyPair::hangUp() {
    if (master_ >= 0) ::close(master_);
    // Keeps the destructor from closing a descriptor number that may by then belong to something
    // else.
    master_ = -1;
}

}  // namespace testsupport
