// The floor: what the system calls cost with nothing around them.
#include "native_line.h"

#include "floor_scan.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace compare {
namespace {

// The silence, in milliseconds, that ends a burst in readBurst.
constexpr int kIntervalMs = 10;

class RawLine : public NativeLine {
public:
    explicit RawLine(RawFloor floor) : floor_(floor) { std::memset(data_, 'x', sizeof data_); }

    bool open(const std::string& node) override {
        if (floor_ == RawFloor::Open && LeanFloorScan("/sys") < 1) return failed("the floor scan found no port");
        // O_NONBLOCK makes write and read return EAGAIN instead of waiting, so that all waiting is
        // done in poll. O_NOCTTY keeps the line from becoming the controlling terminal.
        fd_ = ::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return failed(std::string("open: ") + std::strerror(errno));
        termios t{};
        if (::tcgetattr(fd_, &t) != 0) return failed(std::string("tcgetattr: ") + std::strerror(errno));
        ::cfmakeraw(&t);
        ::cfsetispeed(&t, B115200);
        ::cfsetospeed(&t, B115200);
        // cfmakeraw leaves the stop bits and hardware flow control as they were, so they are
        // cleared here.
        t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
        // CLOCAL ignores the carrier line; CREAD turns the receiver on.
        t.c_cflag |= CS8 | CLOCAL | CREAD;
        if (::tcsetattr(fd_, TCSANOW, &t) != 0) return failed(std::string("tcsetattr: ") + std::strerror(errno));
        return true;
    }

    void close() override {
        ::close(fd_);
        fd_ = -1;
    }

    bool write1023() override {
        std::size_t done = 0;
        while (done < sizeof data_) {
            // A write may take only part: after 1000 of the 1023 bytes, the next one offers the
            // last 23.
            const ssize_t n = ::write(fd_, data_ + done, sizeof data_ - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            // EAGAIN means the output buffer is full: poll then sleeps until there is room.
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                return failed(std::string("write: ") + std::strerror(errno));
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, -1);
        }
        // Without this floor the call returns once the kernel has taken the bytes, sent or not.
        if (floor_ == RawFloor::Write && ::tcdrain(fd_) != 0)
            return failed(std::string("tcdrain: ") + std::strerror(errno));
        return true;
    }

    std::size_t readBurst() override {
        std::size_t received = 0;
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, -1);
        for (;;) {
            const ssize_t n = ::read(fd_, buffer_ + received, sizeof buffer_ - received);
            if (n > 0) received += static_cast<std::size_t>(n);
            // A full buffer returns before the poll, since no room is left to read into.
            if (received == sizeof buffer_ || (n < 0 && errno != EAGAIN && errno != EINTR)) return received;
            // The wait restarts after each read, so it measures the gap between bytes: arrivals at
            // 0, 8 and 16 ms form one burst that ends near 26 ms.
            if (::poll(&p, 1, kIntervalMs) == 0) return received;
        }
    }

private:
    RawFloor floor_;
    int fd_ = -1;
    char data_[1023] = {};
    unsigned char buffer_[1024] = {};
};

}  // namespace

std::unique_ptr<NativeLine> MakeRawLine(RawFloor floor) { return std::make_unique<RawLine>(floor); }

}  // namespace compare
