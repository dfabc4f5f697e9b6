#include "platform/posix/terminal/std_streams.h"

#include "platform/posix/base/handles.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <pthread.h>

namespace posix {
namespace {

constexpr StdStream kStreams[] = {{0, true}, {1, false}, {2, false}};
std::atomic<bool> opened[3]{};

}  // namespace

HANDLE OpenStandardStream(int fd) {
    // Looked at before it is written, so that the common call writes nothing shared.
    if (!opened[fd].load(std::memory_order_relaxed)) opened[fd].store(true, std::memory_order_relaxed);
    return StreamHandle(fd);
}

const StdStream* FindStandardStream(HANDLE handle) {
    const int fd = StreamOf(handle);
    if (fd < 0 || !opened[fd].load(std::memory_order_relaxed)) return nullptr;
    return &kStreams[fd];
}

bool CloseStandardStream(HANDLE handle) {
    const int fd = StreamOf(handle);
    return fd >= 0 && opened[fd].exchange(false, std::memory_order_relaxed);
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
