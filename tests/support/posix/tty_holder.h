// Another program holding a tty open without any lock or TIOCEXCL, as cat, a getty or
// ModemManager's probe does: a process of its own, forked before the test runs any thread.
#pragma once

#include <string>
#include <sys/types.h>

namespace testsupport {

class TtyHolder {
public:
    // Opens `path` with `flags` in a new process, and returns once it has it open.
    TtyHolder(const std::string& path, int flags);
    ~TtyHolder();  // ends it
    TtyHolder(const TtyHolder&) = delete;
    TtyHolder& operator=(const TtyHolder&) = delete;

    bool holding() const { return pid_ > 0; }
    // What it read from the tty until now, waiting up to `timeoutMs` for `count` bytes.
    std::string taken(std::size_t count, int timeoutMs);
    void end();

private:
    pid_t pid_ = -1;
    int taken_ = -1;  // what it reads, passed on
};

}  // namespace testsupport
