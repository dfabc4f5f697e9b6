#include "platform/posix/terminal/std_streams.h"

#include <cerrno>
#include <csignal>
#include <pthread.h>

namespace posix {

std::shared_ptr<StdStream> StandardStream(int fd) {
    static const std::shared_ptr<StdStream> streams[] = {
        std::make_shared<StdStream>(0, true),
        std::make_shared<StdStream>(1, false),
        std::make_shared<StdStream>(2, false),
    };
    return streams[fd];
}

// A job in the background that changes its terminal is stopped by SIGTTOU unless the signal
// is blocked; a Windows console program is never stopped for setting its console mode.
int SetTerminal(int fd, const termios& attributes) {
    sigset_t ttou;
    sigset_t before;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &ttou, &before);
    const int result = ::tcsetattr(fd, TCSANOW, &attributes);
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return result == 0 ? 0 : error;
}

}  // namespace posix
