// The calling thread's timer slack at its least for the lifetime of the object: a sleep then
// ends when it is due, not up to the slack later (Linux grants a thread 50 µs by default).
#pragma once

namespace posix {

class FineTimerSlack {
public:
    FineTimerSlack();
    ~FineTimerSlack();
    FineTimerSlack(const FineTimerSlack&) = delete;
    FineTimerSlack& operator=(const FineTimerSlack&) = delete;

private:
    long saved_;  // the thread's slack before, in ns; negative when it could not be read
};

}  // namespace posix
