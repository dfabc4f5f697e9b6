#include "platform/posix/console_mode.h"

#include "platform/api.h"
#include "platform/posix/errors.h"
#include "platform/posix/handles.h"

#include <cerrno>
#include <csignal>
#include <memory>
#include <new>
#include <pthread.h>
#include <unistd.h>

namespace posix {
namespace {

class StdStream : public Object {
public:
    static constexpr Kind kKind = Kind::Stream;
    StdStream(int fd, bool input) : Object(kKind), fd_(fd), input_(input) {}
    int fd() const { return fd_; }
    bool input() const { return input_; }

private:
    int fd_;
    bool input_;
};

void SetFlag(tcflag_t& word, tcflag_t flag, bool on) {
    if (on) word |= flag;
    else word &= ~flag;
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

}  // namespace

bool ConsoleModeIsValid(bool input, DWORD mode) {
    return !input || (mode & (ENABLE_ECHO_INPUT | ENABLE_LINE_INPUT)) != ENABLE_ECHO_INPUT;
}

termios ApplyConsoleMode(const termios& current, bool input, DWORD mode) {
    termios next = current;
    if (input) {
        SetFlag(next.c_lflag, ISIG, mode & ENABLE_PROCESSED_INPUT);
        SetFlag(next.c_lflag, ICANON, mode & ENABLE_LINE_INPUT);
        SetFlag(next.c_lflag, ECHO, mode & ENABLE_ECHO_INPUT);
    } else {
        SetFlag(next.c_oflag, OPOST, mode & ENABLE_PROCESSED_OUTPUT);
    }
    return next;
}

}  // namespace posix

namespace platform {

HANDLE GetStdHandle(DWORD which) {
    int fd = 0;
    switch (which) {
        case STD_INPUT_HANDLE: fd = 0; break;
        case STD_OUTPUT_HANDLE: fd = 1; break;
        case STD_ERROR_HANDLE: fd = 2; break;
        default: return posix::Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    }
    try {
        static const std::shared_ptr<posix::StdStream> streams[] = {
            std::make_shared<posix::StdStream>(0, true),
            std::make_shared<posix::StdStream>(1, false),
            std::make_shared<posix::StdStream>(2, false),
        };
        // Registered again should someone have closed it. A stream the process lacks still
        // has its handle; SetConsoleMode finds no terminal behind it.
        return posix::Register(streams[fd]);
    } catch (const std::bad_alloc&) {
        return posix::Fail(ERROR_NOT_ENOUGH_MEMORY, INVALID_HANDLE_VALUE);
    }
}

BOOL SetConsoleMode(HANDLE console, DWORD mode) {
    std::shared_ptr<posix::StdStream> stream = posix::Find<posix::StdStream>(console);
    termios current{};
    // Anything but a terminal is no console: a pipe, a file, a closed descriptor.
    if (!stream || ::tcgetattr(stream->fd(), &current) != 0) return posix::Fail(ERROR_INVALID_HANDLE);
    if (!posix::ConsoleModeIsValid(stream->input(), mode)) return posix::Fail(ERROR_INVALID_PARAMETER);
    const termios next = posix::ApplyConsoleMode(current, stream->input(), mode);
    if (next.c_lflag == current.c_lflag && next.c_oflag == current.c_oflag) return TRUE;
    if (const int error = posix::SetTerminal(stream->fd(), next)) return posix::FailFromErrno(error);
    return TRUE;
}

}  // namespace platform
