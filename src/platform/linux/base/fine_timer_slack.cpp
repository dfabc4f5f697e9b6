/*
 * Lowers the calling thread's timer slack to 1 nanosecond for the object's life, then restores the
 * saved value.
 */
#include "platform/posix/base/fine_timer_slack.h"

#include <sys/prctl.h>

namespace posix {

FineTimerSlack::FineTimerSlack() : saved_(::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)) {
    // A failed read saves -1, so nothing is changed or restored.
    if (saved_ > 1) ::prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
}

FineTimerSlack::~FineTimerSlack() {
    if (saved_ > 1) ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(saved_), 0, 0, 0);
}

}  // namespace posix
