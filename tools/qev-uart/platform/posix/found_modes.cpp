// The device's settings read and put back with termios, through a descriptor of the program's own.
#include "platform/found_modes.h"

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace host {

struct FoundModes::Held {
    explicit Held(int descriptor) : fd(descriptor) {}
    ~Held() { close(fd); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    int fd;
    termios found{};
};

FoundModes::FoundModes(const std::string& path) {
    // Not waiting for a carrier, and taking no controlling terminal: as the library opens it.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    auto held = std::make_unique<Held>(fd);
    if (tcgetattr(fd, &held->found) == 0) held_ = std::move(held);
}

FoundModes::~FoundModes() = default;

void FoundModes::PutBack() {
    if (!held_) return;
    // A device that went meanwhile answers with an error: there is nothing to put back then.
    while (tcsetattr(held_->fd, TCSANOW, &held_->found) != 0 && errno == EINTR) {
    }
}

}  // namespace host
