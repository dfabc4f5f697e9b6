// The process's standard streams as handles, and setting the terminal behind one.
#pragma once

#include "platform/posix/base/handles.h"

#include <memory>
#include <termios.h>

namespace posix {

class StdStream : public Object {
public:
    static constexpr Kind kKind = Kind::Stream;
    StdStream(int fd, bool input) : Object(kKind), fd_(fd), input_(input) {}
    int Fd() const { return fd_; }
    bool Input() const { return input_; }

private:
    int fd_;
    bool input_;
};

// The stream object of descriptor 0, 1 or 2, the same one on every call.
std::shared_ptr<StdStream> StandardStream(int fd);

// tcsetattr(TCSANOW) as a console program may do it from the background: 0 or errno.
int SetTerminal(int fd, const termios& attributes);

}  // namespace posix
