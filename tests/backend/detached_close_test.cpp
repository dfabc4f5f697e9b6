// The detached close, on a descriptor whose last close waits: a TCP socket lingering (for up
// to 30 s) over data its peer does not read, as a tty's last close waits over output its
// device does not take.
#include "platform/posix/kernel/kernel.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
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

}  // namespace
